// The caption mode's result: the editable caption and a copy-all button.
import { Check, Copy } from 'lucide-react';
import { useState } from 'react';
import { copyText } from '../cards/use-card-list';

export function CaptionBox({ caption, onChange }: { caption: string; onChange(text: string): void }) {
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    if (!caption.trim()) return;
    if (await copyText(caption, '已复制小红书标题与配文标签', '复制失败，请手动选中复制')) {
      setCopied(true);
      setTimeout(() => setCopied(false), 1600);
    }
  };
  return (
    <section className="aw-caption">
      <div className="aw-caption-head">
        <h4>小红书配文与推荐标签</h4>
        <button className="btn btn-soft sm" onClick={() => void copy()}>
          {copied ? <Check size={13} /> : <Copy size={13} />}
          {copied ? '已复制' : '一键复制全部'}
        </button>
      </div>
      <textarea className="textarea" rows={8} aria-label="小红书配文" value={caption} onChange={(e) => onChange(e.target.value)} />
    </section>
  );
}
