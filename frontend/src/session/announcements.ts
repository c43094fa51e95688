// The administrative web service's announcements, the update notice of personal mode, and which
// of them the teacher has already seen.
import type { Announcement } from './AnnouncementsDialog';
import { storageGet, storageRemove, storageSet } from './schoolUser';
import { getSchoolCode, getSystemStatus } from './calls';

const kFetchTimeoutMs = 8000;
const kSeenKey = 'seenAnnouncementIds';
const kDontShowKey = 'dontShowAnnouncementsAgain';
const kDontShowMaxKey = 'dontShowAnnouncementsMaxId';
const kSoftSeenKey = 'softNotifySeenVersion';
const kSeenKept = 500;
export const kUpdateNoticeId = -1001;

function asList(value: unknown): Announcement[] {
  if (!Array.isArray(value)) return [];
  return value.filter((a) => a && typeof a === 'object' && typeof a.id === 'number') as Announcement[];
}

// The school code of the teacher's profile kept in local storage, else the school server's.
export async function announcementSchoolCode(): Promise<string> {
  try {
    const stored = JSON.parse(storageGet('personalProfile') ?? 'null');
    if (stored && typeof stored === 'object' && typeof stored.school_code === 'string' && stored.school_code) {
      return stored.school_code;
    }
  } catch {
    // not a profile
  }
  try {
    const code = await getSchoolCode();
    return typeof code === 'string' ? code : '';
  } catch {
    return '';
  }
}

// Any failure gives an empty list.
export async function fetchAnnouncements(base: string, schoolCode: string, fetcher: typeof fetch = fetch): Promise<Announcement[]> {
  const query = schoolCode ? `?school_code=${encodeURIComponent(schoolCode)}` : '';
  try {
    const reply = await fetcher(`${base}/api/announcements/active${query}`, {
      // The relay needs the program's own cookie; it goes no further than the program.
      credentials: 'same-origin',
      signal: AbortSignal.timeout(kFetchTimeoutMs),
    });
    if (!reply.ok) return [];
    const body = await reply.json();
    return asList(body?.announcements);
  } catch {
    return [];
  }
}

// The update notice of personal mode, from the status record; none on any failure.
export async function updateNotice(now: () => Date = () => new Date()): Promise<Announcement | null> {
  try {
    const status = await getSystemStatus();
    const action = status?.client_action?.tavrine;
    const message = typeof action?.message === 'string' ? action.message.trim() : '';
    if (action?.mode !== 'soft-notify' || !message) return null;
    const time = typeof status.time === 'string' && status.time ? status.time : now().toISOString();
    return {
      id: kUpdateNoticeId,
      level: 'info',
      category: '업데이트',
      title: '새 버전 안내',
      body: message,
      pinned: false,
      created_at: time,
      updated_at: time,
    };
  } catch {
    return null;
  }
}

export function updateNoticeUnseen(notice: Announcement): boolean {
  return notice.created_at !== storageGet(kSoftSeenKey);
}

function seenIds(): number[] {
  try {
    const list = JSON.parse(storageGet(kSeenKey) ?? '[]');
    return Array.isArray(list) ? list.filter((n): n is number => typeof n === 'number') : [];
  } catch {
    return [];
  }
}

// Whether the dialog opens by itself for this list.
export function showingRuleAllows(list: Announcement[]): boolean {
  if (list.length === 0) return false;
  const seen = new Set(seenIds());
  if (list.every((a) => seen.has(a.id))) return false;
  if (storageGet(kDontShowKey) !== 'true') return true;
  const max = parseInt(storageGet(kDontShowMaxKey) ?? '', 10);
  if (!Number.isNaN(max) && list.some((a) => a.id > max)) {
    storageRemove(kDontShowKey);
    storageRemove(kDontShowMaxKey);
    return true;
  }
  return false;
}

export function markSeen(list: Announcement[]) {
  const ids = seenIds();
  for (const a of list) if (!ids.includes(a.id)) ids.push(a.id);
  storageSet(kSeenKey, JSON.stringify(ids.slice(-kSeenKept)));
  const notice = list.find((a) => a.id < 0);
  if (notice?.created_at) storageSet(kSoftSeenKey, notice.created_at);
}

export function dontShowAgain(list: Announcement[]) {
  storageSet(kDontShowKey, 'true');
  const positive = list.map((a) => a.id).filter((id) => id > 0);
  if (positive.length > 0) storageSet(kDontShowMaxKey, String(Math.max(...positive)));
  markSeen(list);
}
