import { useCallback, useEffect, useState } from 'react';
import { toast } from 'sonner';
import type { AppMode, UserRecord } from '../ui/user';
import { ADMIN_WEB_RELAY } from './api';
import type { Announcement } from './AnnouncementsDialog';
import {
  announcementSchoolCode,
  dontShowAgain,
  fetchAnnouncements,
  markSeen,
  showingRuleAllows,
  updateNotice,
  updateNoticeUnseen,
} from './announcements';

const kFirstLoadMs = 1500;

// Loads the announcements a while after a sign-in and whenever "open-announcements" asks.
export function useAnnouncements(user: UserRecord | null, mode: AppMode | null | undefined) {
  const [list, setList] = useState<Announcement[]>([]);
  const [open, setOpen] = useState(false);
  // Shown after a sign-in rather than asked for: no control opened it to take the focus back.
  const [byItself, setByItself] = useState(false);

  useEffect(() => {
    if (!user || !mode) return;
    let withdrawn = false;
    const load = async (forced: boolean) => {
      const fetched = await fetchAnnouncements(ADMIN_WEB_RELAY, await announcementSchoolCode());
      if (withdrawn) return;
      let next = fetched;
      let noticeDue = false;
      if (mode === 'personal') {
        const notice = await updateNotice();
        if (withdrawn) return;
        if (notice) {
          next = [notice, ...fetched];
          noticeDue = updateNoticeUnseen(notice);
        }
      }
      setList(next);
      if (forced || noticeDue || showingRuleAllows(next)) {
        setByItself(!forced);
        setOpen(true);
      }
    };
    const timer = setTimeout(() => void load(false), kFirstLoadMs);
    const onAsk = () => void load(true);
    window.addEventListener('open-announcements', onAsk);
    return () => {
      withdrawn = true;
      clearTimeout(timer);
      window.removeEventListener('open-announcements', onAsk);
    };
  }, [user, mode]);

  const close = useCallback(() => {
    markSeen(list);
    setOpen(false);
  }, [list]);

  const neverAgain = useCallback(() => {
    dontShowAgain(list);
    setOpen(false);
    toast.success('이전 고정 공지는 다시 팝업되지 않습니다. (새로운 공지 등록 시에만 팝업)');
  }, [list]);

  return { list, open, byItself, close, neverAgain };
}
