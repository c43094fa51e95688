// What the links page reads off a link: its badges, whether it has a student address, and the
// address a click opens.

import type { Bookmark } from '../bridge/operations.gen';

export type { Bookmark };

function sharedWithUsers(link: Bookmark): boolean {
  return !!link.target_ids && link.target_ids !== '[]';
}

export function linkBadges(link: Bookmark): string[] {
  const badges: string[] = [];
  if (link.share_class) badges.push('우리반공유');
  if (sharedWithUsers(link)) badges.push('특정사용자공유');
  if (link.is_shared || link.share_teachers) badges.push('교사공유');
  if (!link.is_own) badges.push('타교사작성');
  return badges;
}

export function hasStudentAddress(link: Bookmark): boolean {
  return link.share_class || sharedWithUsers(link) || link.is_shared;
}

// A bare host name opens as http; any other scheme is kept out by the same prefix.
export function openableAddress(address: string): string {
  return /^https?:\/\//i.test(address) ? address : `http://${address}`;
}
