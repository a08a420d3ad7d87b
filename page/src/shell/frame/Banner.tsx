import { useState } from 'react';
import { ShieldAlert } from 'lucide-react';
import { DEFAULT_SHORTCUT } from '../host/bridge';
import { acceleratorDisplay } from './keys';
import { useStudio } from '../studio';

export function CaptureBanner() {
  const s = useStudio();
  const [waiting, setWaiting] = useState(false);
  const st = s.status;
  // The global shortcut and capture serve the host's desktop, which a browser-mode user does not sit at.
  if (!st || s.browserMode || (st.trusted && !st.shortcutError)) return null;
  return (
    <div className="banner" role="note" data-testid="capture-banner">
      <ShieldAlert size={16} />
      {st.shortcutError ? (
        <span>快捷键 {acceleratorDisplay(st.shortcut || DEFAULT_SHORTCUT)} 被占用：{st.shortcutError}</span>
      ) : (
        <>
          <span>开启「辅助功能」权限后，在任意 App 选中文字，按 {acceleratorDisplay(st.shortcut)} 即可生成海报。</span>
          <button
            className="btn btn-soft sm"
            disabled={waiting}
            onClick={async () => {
              setWaiting(true);
              await s.grantAccess();
              setWaiting(false);
            }}
          >
            {waiting ? '等待授权…' : '去开启'}
          </button>
        </>
      )}
    </div>
  );
}
