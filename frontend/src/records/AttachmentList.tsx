// The files of a note as links; only web addresses open, in a new window.
import { isImageAddress, openableAddress, type Attachment } from './attachments';

export function AttachmentList({ attachments }: { attachments: readonly Attachment[] }) {
  if (attachments.length === 0) return null;
  return (
    <div className="counsel-attachments">
      <div className="counsel-attachments-title">📎 첨부파일 ({attachments.length})</div>
      <ul className="ui-row ui-plain-list">
        {attachments.map((a, i) => {
          const href = openableAddress(a.url);
          const icon =
            href && isImageAddress(a.url) ? (
              <img className="counsel-thumb" src={href} alt="" width={32} height={32} />
            ) : (
              <i className="fi fi-rr-document counsel-file-icon" aria-hidden="true" />
            );
          return (
            <li key={`${i}-${a.url}`}>
              {href ? (
                <a href={href} target="_blank" rel="noopener noreferrer">
                  {icon}
                  <span>{a.name}</span>
                </a>
              ) : (
                <span className="counsel-link-blocked" title="열 수 없는 주소입니다">
                  {icon}
                  <span>{a.name}</span>
                </span>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}
