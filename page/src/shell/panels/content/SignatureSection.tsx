import { UserRound, X } from 'lucide-react';
import { SEAL_STYLES, SEAL_STYLE_LABELS, type AuthorInfo, type PosterInput, type Prefs } from '../../../engine';
import type { Media } from '../../media/use-media';
import { ChoiceRow, DateField, FilePick, Section, Switch, choicesOf } from '../common/controls';
import type { ApplyStyle } from '../common/types';
import { setTypographyField } from '../style/style-edits';
import { IMAGE_ACCEPT } from './PhotoSection';
import { signatureStatus } from './status';

export interface SignatureSectionProps {
  prefs: Prefs;
  applyStyle: ApplyStyle;
  input: PosterInput;
  onInputChange(update: (input: PosterInput) => PosterInput): void;
  media: Media;
}

export function SignatureSection({ prefs, applyStyle, input, onInputChange, media }: SignatureSectionProps) {
  const { typography: t, author } = prefs;
  const setAuthor = (change: Partial<AuthorInfo>) =>
    applyStyle((p) => ({ ...p, author: { ...p.author, ...change } }));
  const setDate = (date: string | undefined) =>
    applyStyle((p) => {
      const next = { ...p.author, customDate: date };
      if (!date) delete next.customDate;
      return { ...p, author: next };
    });

  return (
    <Section title="出处、署名与个人印章" status={signatureStatus(prefs)}>
      <Switch label="显示底部自定义出处" checked={t.showAttribution} onChange={(v) => applyStyle((p) => setTypographyField(p, 'showAttribution', v))} />
      {t.showAttribution && (
        <input
          className="pv-input"
          aria-label="出处"
          placeholder="例如：尼采 / 《思考，快与慢》"
          value={input.attribution}
          onChange={(e) => {
            const attribution = e.target.value;
            onInputChange((i) => ({ ...i, attribution }));
          }}
        />
      )}
      <Switch label="显示顶部自定义眉标" checked={t.showKicker} onChange={(v) => applyStyle((p) => setTypographyField(p, 'showKicker', v))} />
      {t.showKicker && (
        <input
          className="pv-input"
          aria-label="眉标"
          placeholder="例如：读书笔记 / 随笔"
          value={input.kicker}
          onChange={(e) => {
            const kicker = e.target.value;
            onInputChange((i) => ({ ...i, kicker }));
          }}
        />
      )}
      <Switch label="个人专栏署名底栏" checked={author.enabled} onChange={(enabled) => setAuthor({ enabled })} />
      {author.enabled && (
        <div className="pv-author">
          <div className="pv-author-row">
            <FilePick accept={IMAGE_ACCEPT} onFile={(f) => void media.upload('avatar', f)} name="上传头像" className="pv-avatar">
              {media.avatar ? <img src={media.avatar.url} alt="" /> : <UserRound size={18} />}
            </FilePick>
            <input
              className="pv-input"
              aria-label="署名"
              maxLength={24}
              placeholder="署名，如：砚山读书会"
              value={author.name}
              onChange={(e) => setAuthor({ name: e.target.value })}
            />
            {media.avatar && (
              <button type="button" className="pv-icon-btn" aria-label="移除头像" onClick={() => media.clear('avatar')}>
                <X size={14} />
              </button>
            )}
          </div>
          <input
            className="pv-input"
            aria-label="账号"
            maxLength={32}
            placeholder="账号，如：@yanshan_notes"
            value={author.handle}
            onChange={(e) => setAuthor({ handle: e.target.value })}
          />
          <div className="pv-switch-pair">
            <Switch label="日期" checked={author.showDate} onChange={(showDate) => setAuthor({ showDate })} />
            <Switch label="字数统计" checked={author.showReadingMeta} onChange={(showReadingMeta) => setAuthor({ showReadingMeta })} />
          </div>
          {author.showDate && <DateField label="卡片日期" value={author.customDate} onChange={setDate} />}
        </div>
      )}
      <div className="pv-field">
        <div className="pv-field-title">个人方印（和纸 / 竖排 / 书页）</div>
        <div className="pv-seal-row">
          <ChoiceRow choices={choicesOf(SEAL_STYLE_LABELS, SEAL_STYLES)} value={author.sealStyle} onChange={(sealStyle) => setAuthor({ sealStyle })} columns={2} label="印章样式" />
          <input
            className="pv-input pv-seal-input"
            aria-label="印文"
            maxLength={4}
            placeholder="印文 1–4 字"
            value={author.sealText}
            onChange={(e) => setAuthor({ sealText: e.target.value })}
          />
        </div>
      </div>
    </Section>
  );
}
