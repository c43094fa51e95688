export interface Announcement {
  id: number;
  level?: string;
  pinned?: boolean;
  category?: string;
  title?: string;
  body?: string;
  created_at?: string;
  updated_at?: string;
}

export interface AnnouncementsDialogProps {
  open: boolean;
  announcements: Announcement[];
  onClose(): void;
  onDontShowAgain(): void;
}

// The announcements of the administrative web service; it shows nothing yet.
export function AnnouncementsDialog(_props: AnnouncementsDialogProps) {
  return null;
}
