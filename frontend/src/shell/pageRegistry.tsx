// Which component shows each page id. A page id without an entry shows the placeholder page.
import type { ReactNode } from 'react';
import { ActivityLogPage } from './activitylog/ActivityLogPage';
import { CounselingPage } from '../records/CounselingPage';
import { AttendancePage } from '../records/AttendancePage';
import { SettingsPage } from './settings/SettingsPage';
import { TodoPage } from '../records/TodoPage';
import { FeedbackPage } from './feedback/FeedbackPage';
import { CurriculumPage } from '../records/CurriculumPage';
import { PerformancePlanPage } from '../records/PerformancePlanPage';
import { BehaviorOpinionPage } from '../records/BehaviorOpinionPage';
import { StudentManagementPage } from '../records/StudentManagementPage';
import { SubjectLearningPage } from '../records/SubjectLearningPage';
import { ProfilePage } from '../session/ProfilePage';
import type { AppMode, PersonalProfile, UserRecord } from '../ui/user';
import { HomeLettersPage } from '../plugins/HomeLettersPage';
import { VotesPage } from '../plugins/VotesPage';
import { StudentAlertsPage } from '../plugins/StudentAlertsPage';
import { ClassAssignmentPage } from '../plugins/ClassAssignmentPage';
import { HwpConverterPage } from '../documents/HwpConverterPage';
import { ExcelConverterPage } from '../documents/ExcelConverterPage';
import { PptConverterPage } from '../documents/PptConverterPage';
import { HwpAutoFillPage } from '../documents/HwpAutoFillPage';
import { HandoverPage } from '../plugins/HandoverPage';
import { InventoryPage } from '../plugins/InventoryPage';
import { FacilityReservationPage } from '../plugins/FacilityReservationPage';
import { PcAssetPage } from '../plugins/PcAssetPage';
import { VelmoraPage } from '../velmora/VelmoraPage';
import { SUPPLIES_PAGES } from './pages';
import type { PageId } from './pageTable';
import { AssignmentsPage } from '../plugins/AssignmentsPage';
import { DashboardPage } from '../knowledge/DashboardPage';
import { LinksPage } from '../knowledge/LinksPage';
import { KnowledgePage } from '../knowledge/KnowledgePage';

export interface PageContext {
  pageId: string;
  user: UserRecord;
  isPersonal: boolean;
  // Through the guarded navigation.
  navigate(pageId: string): void;
  // Straight to the page, for the settings page's own links.
  navigateDirect(pageId: string): void;
  onUpdateUser(fields: Partial<UserRecord>): void;
  onBackToModeChoice(): void;
  onSwitchMode(mode: AppMode): Promise<void>;
  onPersonalProfileUpdated(profile: PersonalProfile): void;
  clipboardMode: boolean;
  toggleClipboardMode(): void;
  // The votes page reports a new vote or an accepted answer; the layout counts again.
  onVoteChange(): void;
}

const inventoryOf = (pageId: string) => ({ category: SUPPLIES_PAGES[pageId].category, title: SUPPLIES_PAGES[pageId].heading });

export type PageRenderer = (context: PageContext) => ReactNode;

// Keyed by the page table's ids: an entry for a page the table does not know fails the build.
export const PAGE_COMPONENTS: Record<string, PageRenderer> = {
  activitylog: ({ user }) => <ActivityLogPage user={user} />,
  counseling: (ctx) => (
    <CounselingPage key="counseling" user={ctx.user} mode="counseling" clipboardMode={ctx.clipboardMode} onToggleClipboard={ctx.toggleClipboardMode} />
  ),
  liferecord: (ctx) => (
    <CounselingPage key="liferecord" user={ctx.user} mode="liferecord" clipboardMode={ctx.clipboardMode} onToggleClipboard={ctx.toggleClipboardMode} />
  ),
  curriculum: ({ user }) => <CurriculumPage user={user} />,
  'performance-plan': ({ user }) => <PerformancePlanPage user={user} />,
  attendance: ({ user }) => <AttendancePage user={user} />,
  'behavior-opinion': ({ user }) => <BehaviorOpinionPage user={user} />,
  'subject-learning': ({ user }) => <SubjectLearningPage user={user} />,
  settings: (ctx) => (
    <SettingsPage
      user={ctx.user}
      isPersonal={ctx.isPersonal}
      navigateDirect={ctx.navigateDirect}
      onBackToModeChoice={ctx.onBackToModeChoice}
      onSwitchMode={ctx.onSwitchMode}
      onPersonalProfileUpdated={ctx.onPersonalProfileUpdated}
    />
  ),
  todo: () => <TodoPage />,
  gatong: () => <HomeLettersPage />,
  schoolevents: (ctx) => <VotesPage onVoteChange={ctx.onVoteChange} />,
  'student-alert': () => <StudentAlertsPage />,
  classmgmt: () => <ClassAssignmentPage />,
  'hwp-converter': () => <HwpConverterPage />,
  'xlsx-converter': () => <ExcelConverterPage />,
  hwpautofill: () => <HwpAutoFillPage />,
  velmora: ({ user }) => <VelmoraPage user={user} />,
  'pptx-converter': () => <PptConverterPage />,
  schooladmin: ({ user }) => <HandoverPage role={user.role} />,
  resourcemgmt: () => <FacilityReservationPage />,
  pcinfo: ({ user }) => <PcAssetPage user={user} />,
  schoolsupplies: ({ user }) => <InventoryPage user={user} {...inventoryOf('schoolsupplies')} />,
  peequipment: ({ user }) => <InventoryPage user={user} {...inventoryOf('peequipment')} />,
  studentmgmt: (ctx) => <StudentManagementPage user={ctx.user} onUpdateUser={ctx.onUpdateUser} />,
  profile: (ctx) => <ProfilePage user={ctx.user} onUpdateUser={ctx.onUpdateUser} />,
  feedback: ({ user, isPersonal }) => <FeedbackPage user={user} isPersonal={isPersonal} />,
  assignment: ({ user }) => <AssignmentsPage key="assignment" user={user} scope="assignment" />,
  assessment: ({ user }) => <AssignmentsPage key="assessment" user={user} scope="assessment" />,
  dashboard: (ctx) => <DashboardPage user={ctx.user} onNavigate={ctx.navigate} isPersonal={ctx.isPersonal} />,
  linker: ({ isPersonal }) => <LinksPage isPersonal={isPersonal} />,
  knowledge: ({ user }) => <KnowledgePage user={user} />,
} satisfies Partial<Record<PageId, PageRenderer>>;
