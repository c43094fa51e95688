// The NEIS order mode of the subject-learning page: the window stays above the others while the
// teacher pastes the remarks one by one in roster order.
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { setWindowAlwaysOnTop } from '../ui/windowControl';
import type { RosterStudent } from './neisCopy';
import { copyText } from './subjectClipboard';
import { hasRemark, type RemarkRows } from './subjectLists';

const kNoticeSlot = 'subject-neis-order';

export function useNeisOrder(roster: readonly RosterStudent[], currentRows: () => RemarkRows) {
  const [on, setOn] = useState(false);
  const [cursor, setCursor] = useState(0);
  const onRef = useRef(false);
  onRef.current = on;

  useEffect(
    () => () => {
      if (onRef.current) setWindowAlwaysOnTop(false);
    },
    [],
  );

  const switchOff = (notice: boolean) => {
    setOn(false);
    setWindowAlwaysOnTop(false);
    if (notice) toast.info('클립보드 모드 해제');
  };

  const switchOn = async () => {
    setOn(true);
    setCursor(0);
    setWindowAlwaysOnTop(true);
    const first = roster.findIndex((s) => hasRemark(currentRows()[s.id]));
    if (first >= 0) {
      setCursor(first);
      const s = roster[first];
      if (await copyText(currentRows()[s.id].text)) {
        toast.success(`[${s.name}] 복사 완료!`, {
          id: kNoticeSlot,
          description: '나이스에 붙여넣기 후 다음을 클릭하세요.',
          duration: 5000,
        });
      }
    }
    toast.info('나이스 클립보드 켜짐', {
      description: '학생 번호를 클릭하거나 "다음" 버튼으로 순서대로 복사합니다.',
      duration: 6000,
    });
  };

  const copyAt = async (position: number) => {
    const s = roster[position];
    if (!s) return;
    const row = currentRows()[s.id];
    if (!hasRemark(row)) return void toast.error(`${s.name} 학생의 문장이 없습니다.`, { id: kNoticeSlot });
    if (!(await copyText(row.text))) return;
    toast.success(`[${s.number}번 ${s.name}] 복사 완료!`, { id: kNoticeSlot, duration: 2500 });
    if (position + 1 < roster.length) {
      setCursor(position + 1);
    } else {
      toast.success('모든 학생 복사 완료!', { id: kNoticeSlot });
      switchOff(false);
    }
  };

  return { on, cursor, setCursor, switchOn, switchOff, copyAt };
}
