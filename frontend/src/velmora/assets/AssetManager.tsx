// The dialog that registers, orders and deletes the teacher's signatures (drawn) and stamps
// (generated from a name).
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { offers } from '../../bridge';
import type { Stroke } from '../draftTypes';
import { VelmoraModal } from '../VelmoraModal';
import { SignaturePad } from './SignaturePad';
import { StrokePreview } from './StrokePreview';
import {
  assetText,
  assetWord,
  kMaxSignatures,
  kMaxStamps,
  readStoredAssets,
  withAdded,
  withMain,
  withoutEntry,
  type AssetType,
  type Signature,
} from './assetTexts';
import { generateStamp, kStampStyleNames, kStampStyles, type StampStyle } from './stampGenerator';
import { loadDerezorAsset, saveDerezorAsset } from '../calls';

interface Props {
  type: AssetType;
  userId: string;
  onClose(): void;
}

const kSampleName = '홍길동';
const errorText = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

export function AssetManager({ type, userId, onClose }: Props) {
  const [signatures, setSignatures] = useState<Signature[]>([]);
  const [stamps, setStamps] = useState<string[]>([]);
  const [pad, setPad] = useState<Stroke[]>([]);
  const [name, setName] = useState('');
  const [style, setStyle] = useState<StampStyle>('circle-gothic');
  const word = assetWord(type);

  useEffect(() => {
    let live = true;
    Promise.resolve(offers('LoadDerezorAsset') ? loadDerezorAsset(type, userId) : undefined)
      .then((text) => {
        if (!live) return;
        const read = readStoredAssets(typeof text === 'string' ? text : '');
        setSignatures(read.signatures);
        setStamps(read.stamps);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [type, userId]);

  const store = async (list: unknown[]) => {
    await saveDerezorAsset(type, userId, assetText(list));
  };

  const register = async () => {
    let next: unknown[];
    if (type === 'signature') {
      if (pad.length === 0) {
        toast.error('내용을 그려주세요.');
        return;
      }
      next = withAdded(signatures, pad, kMaxSignatures);
    } else {
      const trimmed = name.trim();
      if (!trimmed) {
        toast.error('사용할 이름을 입력해주세요.');
        return;
      }
      next = withAdded(stamps, generateStamp(trimmed, style), kMaxStamps);
    }
    try {
      await store(next);
    } catch (err) {
      toast.error('에셋 저장 실패: ' + errorText(err));
      return;
    }
    toast.success(`${word}이 등록되었습니다.`);
    if (type === 'signature') {
      setSignatures(next as Signature[]);
      setPad([]);
    } else {
      setStamps(next as string[]);
    }
  };

  const list: unknown[] = type === 'signature' ? signatures : stamps;
  const apply = (next: unknown[]) => (type === 'signature' ? setSignatures(next as Signature[]) : setStamps(next as string[]));

  const makeMain = async (i: number) => {
    const next = withMain(list, i);
    try {
      await store(next);
      apply(next);
      toast.success(`대표 ${word}으로 설정되었습니다.`);
    } catch {
      toast.error('설정 중 오류가 발생했습니다.');
    }
  };
  const remove = async (i: number) => {
    if (!window.confirm(`선택하신 ${word}을 삭제하시겠습니까?`)) return;
    const next = withoutEntry(list, i);
    try {
      await store(next);
      apply(next);
      toast.success(`${word}이 삭제되었습니다.`);
    } catch {
      toast.error('삭제 처리 중 오류가 발생했습니다.');
    }
  };

  const title = type === 'signature' ? '서명 등록' : '도장 등록';
  return (
    <VelmoraModal title={title} onClose={onClose} wide>
      {type === 'signature' ? (
        <div className="velmora-asset-body ui-stack">
          <p className="velmora-asset-hint">
            아래 영역에 서명을 그려주세요. <span>(선 데이터로 저장되어 품질 저하가 없습니다.)</span>
          </p>
          <SignaturePad strokes={pad} onStroke={(s) => setPad((old) => [...old, s])} />
        </div>
      ) : (
        <div className="velmora-asset-body ui-stack">
          <p className="velmora-asset-hint">
            도장에 들어갈 이름을 입력하고 형식을 선택하세요. <span>(빨간 선을 제외한 투명한 이미지로 생성됩니다.)</span>
          </p>
          <label className="velmora-field-label form-group form-label">
            사용할 이름 (최대 4자)
            <input
              className="velmora-input ui-field"
              value={name}
              placeholder={`예: ${kSampleName}`}
              onChange={(e) => setName(Array.from(e.target.value).slice(0, 4).join(''))}
            />
          </label>
          <div className="velmora-field-label form-label">도장 형식 선택</div>
          <div className="velmora-stamp-styles ui-row" role="radiogroup" aria-label="도장 형식 선택">
            {kStampStyles.map((s) => (
              <button
                key={s}
                type="button"
                role="radio"
                aria-checked={style === s}
                aria-label={kStampStyleNames[s]}
                title={kStampStyleNames[s]}
                className={`velmora-stamp-style velmora-choice${style === s ? ' is-chosen' : ''}`}
                onClick={() => setStyle(s)}
              >
                <img src={generateStamp(name.trim() || kSampleName, s)} alt="" style={{ opacity: name.trim() ? 1 : 0.4 }} />
              </button>
            ))}
          </div>
          {!name.trim() && <p className="velmora-muted ui-muted">이름을 입력하면 미리보기가 활성화됩니다.</p>}
        </div>
      )}

      <div className="velmora-modal-actions ui-dialog-actions">
        {type === 'signature' && (
          <button type="button" className="btn-secondary" onClick={() => setPad([])}>
            초기화
          </button>
        )}
        <button type="button" className="btn-secondary" onClick={onClose}>
          {list.length > 0 ? '닫기' : '취소'}
        </button>
        <button type="button" className="btn-primary" onClick={() => void register()}>
          {title}
        </button>
      </div>

      <h4 className="velmora-asset-listhead">
        현재 등록된 {word} (최대 {type === 'signature' ? kMaxSignatures : kMaxStamps}개)
      </h4>
      <ul className="velmora-asset-list ui-row">
        {list.map((entry, i) => (
          <li key={i} className={`velmora-asset-card velmora-choice${i === 0 ? ' is-main' : ''}`}>
            {i === 0 && <span className="velmora-tag ui-badge">기본 {word}</span>}
            {type === 'signature' ? (
              <div className="velmora-sig-thumb">
                <div style={{ transform: 'scale(1.3)', width: 140, height: 75 }}>
                  <StrokePreview data={JSON.stringify(entry)} width={140} height={75} />
                </div>
              </div>
            ) : (
              <img className="velmora-stamp-thumb" src={entry as string} alt={`등록된 도장 ${i + 1}`} width={80} height={80} />
            )}
            <div className="velmora-asset-card-actions ui-row">
              {i > 0 && (
                <button type="button" className="btn-secondary btn-small" onClick={() => void makeMain(i)}>
                  메인 설정
                </button>
              )}
              <button type="button" className="btn-secondary btn-small is-danger" onClick={() => void remove(i)}>
                삭제
              </button>
            </div>
          </li>
        ))}
      </ul>
    </VelmoraModal>
  );
}
