import type { AppMode } from './user';

// The update notices (a downloaded update, a newer school-server version); none are shown yet.
export function UpdateNotices(_props: { mode: AppMode | null | undefined }) {
  return null;
}
