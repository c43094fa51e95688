// The dialog that hands one registered signature (its stroke list as JSON) or stamp (its data
// URL) to the editor.
import { useEffect, useState } from 'react';
import { offers } from '../../bridge';
import { loadDerezorAsset } from '../calls';
import { VelmoraModal } from '../VelmoraModal';
import { StrokePreview } from './StrokePreview';
import { assetWord, readStoredAssets, type AssetType } from './assetTexts';

interface Props {
  type: AssetType;
  userId: string;
  onSelect(value: string): void;
  onClose(): void;
}

export function AssetPicker({ type, userId, onSelect, onClose }: Props) {
  const [entries, setEntries] = useState<string[] | null>(null);
  const word = assetWord(type);

  useEffect(() => {
    let live = true;
    Promise.resolve(offers('LoadDerezorAsset') ? loadDerezorAsset(type, userId) : undefined)
      .then((text) => {
        const read = readStoredAssets(typeof text === 'string' ? text : '', type);
        if (live) setEntries(type === 'stamp' ? read.stamps : read.signatures.map((s) => JSON.stringify(s)));
      })
      .catch(() => live && setEntries([]));
    return () => {
      live = false;
    };
  }, [type, userId]);

  const pick = (value: string) => {
    onSelect(value);
    onClose();
  };

  return (
    <VelmoraModal title={`내 ${word} 불러오기`} onClose={onClose}>
      <p className="velmora-asset-hint">사용할 {word}을 선택해주세요.</p>
      {entries === null ? (
        <div className="spinner dark velmora-spinner" role="status" aria-label="불러오는 중" />
      ) : entries.length === 0 ? (
        <p className="velmora-muted ui-muted">등록된 {word}이 없습니다. 목록에서 {word}을 먼저 등록해주세요.</p>
      ) : (
        <ul className="velmora-asset-list ui-row">
          {entries.map((entry, i) => (
            <li key={i}>
              <button type="button" className={`velmora-asset-card velmora-choice velmora-asset-pick${i === 0 ? ' is-main' : ''}`} onClick={() => pick(entry)}>
                {i === 0 && <span className="velmora-tag ui-badge">기본</span>}
                {type === 'stamp' ? (
                  <img src={entry} alt={`도장 ${i + 1}`} width={80} height={80} />
                ) : (
                  <span className="velmora-sig-thumb" aria-label={`서명 ${i + 1}`}>
                    <StrokePreview data={entry} width={140} height={75} />
                  </span>
                )}
              </button>
            </li>
          ))}
        </ul>
      )}
    </VelmoraModal>
  );
}
