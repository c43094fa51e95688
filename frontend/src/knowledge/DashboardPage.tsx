// The start page: the knowledge chat over the documents and announcements synced when it opens.
import { useEffect, useState } from 'react';
import type { UserRecord } from '../ui/user';
import { syncDashboard, type Announcement, type KnowledgeDocument } from './dashboardSync';
import { KnowledgeChat } from './KnowledgeChat';
import './dashboard.css';

export interface DashboardPageProps {
  user: UserRecord;
  onNavigate(pageId: string): void;
  isPersonal: boolean;
}

export function DashboardPage({ onNavigate, isPersonal }: DashboardPageProps) {
  const [documents, setDocuments] = useState<KnowledgeDocument[]>([]);
  const [announcements, setAnnouncements] = useState<Announcement[]>([]);

  useEffect(() => {
    let open = true;
    void syncDashboard(isPersonal, {
      onDocuments: (docs) => open && setDocuments(docs),
      onAnnouncements: (list) => open && setAnnouncements(list),
    });
    return () => {
      open = false;
    };
  }, [isPersonal]);

  return <KnowledgeChat documents={documents} announcements={announcements} onNavigate={onNavigate} />;
}
