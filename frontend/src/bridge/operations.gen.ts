// Written by the build from the back end's bound operations; do not edit.
// `ninja gen_operations` writes it again, and a test fails while it is stale.

// A result the back end answers as the JSON text of a T: a string, which the folder's calls
// module parses once.
export type JsonText<T> = string & { readonly jsonOf?: T };

export interface AIBenchmark {
  hostname: string;
  ip_address: string;
  cpu_name: string;
  cpu_cores: number;
  cpu_threads: number;
  ram_total_gb: number;
  ram_free_gb: number;
  gpu_name: string;
  gpu_memory_mb: number;
  disk_free_gb: number;
  mac_address: string;
  cpu_score: number;
  ram_score: number;
  gpu_score: number;
  disk_score: number;
  grade: number;
  grade_label: string;
  grade_desc: string;
  recomm_model: string;
  printers: string[] | null;
  monitors: string[] | null;
}

export interface AILog {
  id: string;
  prompt_type: string;
  input_data: string;
  generated_content: string;
  created_at: string;
}

export interface ActivityEntry {
  action: string;
  created_at: string;
  detail: string;
  id: number;
  resource_id: string;
  resource_type: string;
}

export interface AttendanceRecord {
  id: string;
  student_id: string;
  date: string;
  absence_type: string;
  remark: string;
  counted_days: number;
  has_app: boolean;
  has_report: boolean;
  has_abs_report: boolean;
  created_at: string;
}

export interface BackupResult {
  batch_id: string;
  count: number;
}

export interface BasicAPIResponse {
  ok: boolean;
  message?: string;
  error?: string;
}

export interface Bookmark {
  id: string;
  title: string;
  url: string;
  student_url: string;
  category: string;
  is_shared: boolean;
  share_teachers: boolean;
  share_class: boolean;
  target_ids: string;
  is_own: boolean;
  sort_order: number;
}

export interface ConvertToMarkdownResult {
  success: boolean;
  text: string;
  error?: string;
}

export interface CounselingRecord {
  id: string;
  student_id: string;
  date: string;
  type: string;
  content: string;
  created_at: string;
}

export interface CurriculumStandard {
  achievement_code: string;
  version_id: string;
  subject: string;
  grade_band: string;
  area_name: string;
  content: string;
}

export interface CurriculumVersion {
  id: string;
  revision: string;
  applies_grade_years: string;
  notice_date: string;
  source_url: string;
  created_at: string;
}

export interface DerezorClass {
  class_num: number;
  grade: number;
  id: string;
  label: string;
  role: string;
  school_year: number;
}

export interface DownloadFileResult {
  success: boolean;
  file_path?: string;
  error?: string;
}

export interface DraftListItem {
  id: string;
  title: string;
  fields_json: string;
  updated_at: string;
}

export interface EndpointMetadata {
  version: number;
  updated_at: string;
  endpoints: EndpointsSet;
  ttl_seconds: number;
  min_client: Record<string, string> | null;
}

export interface EndpointsSet {
  sync: string;
  admin: string;
  update: string;
  student_web: string;
}

export interface EvalRecord {
  id: string;
  student_id: string;
  subject: string;
  evaluation_type: string;
  score: number;
  grade: string;
  feedback: string;
  created_at: string;
}

export interface FeedbackData {
  screenshot: string;
  logs: string;
}

export interface FillHwpTemplateResult {
  success: boolean;
  error?: string;
  unmatched?: string[];
}

export interface GetConvertedPageResult {
  success: boolean;
  base64: string;
  error?: string;
}

export interface HancomAvailability {
  installed: boolean;
  path: string;
  version: string;
}

export interface HwpConvertResult {
  success: boolean;
  file_name: string;
  data: string;
  size: number;
  error?: string;
}

export interface HwpPagesResult {
  success: boolean;
  pages: string[] | null;
  page_count: number;
  error?: string;
}

export interface HwpTextResult {
  success: boolean;
  text: string;
  error?: string;
}

export interface KnowledgeDoc {
  id: string;
  title: string;
  source_type: string;
  original_filename: string;
  file_url: string;
  markdown_content: string;
  created_at: string;
  user?: KnowledgeDocUser;
}

export interface KnowledgeDocUser {
  name: string;
  grade: number;
  class_num: number;
}

export interface LocalDraftMeta {
  id: string;
  title: string;
  fields_json: string;
  strokes_json: string;
  target_users_json: string;
  original_file_name: string;
  updated_at: string;
  page_images_base64: string[] | null;
}

export interface LocalHwpInfo {
  success: boolean;
  pages: string[] | null;
  extracted: string[] | null;
  text?: string;
  error?: string;
}

export interface LocalModelInfo {
  name: string;
  size: number;
  modified_at: string;
}

export interface LocalStudentBackupBatch {
  batch_id: string;
  reason: string;
  backed_up_at: string;
  student_count: number;
  classes: string;
}

export interface LoginResult {
  success: boolean;
  token: string;
  refresh_token: string;
  user_id: string;
  user_name: string;
  user_role: string;
  school_name: string;
  department: string;
  task_name: string;
  position: string;
  class_phone: string;
  grade: number;
  class_num: number;
  school_code?: string;
  error?: string;
  is_offline?: boolean;
}

export interface OfficeStatus {
  excel: boolean;
  powerpoint: boolean;
}

export interface OllamaStatus {
  installed: boolean;
  running: boolean;
  path?: string;
  error?: string;
}

export interface OntologyGraph {
  nodes: OntologyNode[];
  links: OntologyLink[];
}

export interface OntologyLink {
  source: string;
  target: string;
  label: string;
}

export interface OntologyNode {
  id: string;
  wiki_id: string;
}

export interface OpinionRecord {
  id: string;
  student_id: string;
  content: string;
  created_at: string;
}

export interface PdfConvertResult {
  success: boolean;
  pdf_base64: string;
  pages: string[] | null;
  page_count: number;
  error?: string;
}

export interface PersonalAuthResult {
  success: boolean;
  error?: string;
  token?: string;
  email?: string;
  name?: string;
  school_name?: string;
  school_code?: string;
  school_address?: string;
  school_region?: string;
  department?: string;
  task_name?: string;
  grade?: number;
  class_num?: number;
  needs_verification?: boolean;
  message?: string;
}

export interface PersonalMe {
  success: boolean;
  error?: string;
  email?: string;
  name?: string;
  school_name?: string;
  school_code?: string;
  school_address?: string;
  school_region?: string;
  department?: string;
  task_name?: string;
  grade?: number;
  class_num?: number;
}

export interface PersonalProfile {
  login_id?: string;
  name: string;
  phone?: string;
  school_name?: string;
  school_code?: string;
  school_address?: string;
  school_region?: string;
  email?: string;
  department?: string;
  task_name?: string;
  position?: string;
  grade?: number;
  class_num?: number;
  avatar_base64?: string;
  password?: string;
  password_hash?: string;
}

export interface PersonalSession {
  token?: string;
  email?: string;
  name?: string;
}

export interface PersonalSignupProfileRequest {
  email: string;
  password: string;
  name: string;
  phone: string;
  school_name?: string;
  school_code?: string;
  school_address?: string;
  school_region?: string;
  department?: string;
  task_name?: string;
  grade?: number;
  class_num?: number;
  privacy_consent: boolean;
}

export interface PersonalSimpleResult {
  success: boolean;
  error?: string;
  message?: string;
}

export interface PluginInfo {
  id: string;
  name: string;
  group_code: string;
  description: string;
  enabled: boolean;
  icon: string;
}

export interface PullModelResult {
  success: boolean;
  model: string;
  error?: string;
}

export interface QuenloField {
  label?: string;
  name?: string;
}

export interface QuenloFieldsAnswer {
  error?: string;
  fields?: QuenloField[];
  success?: boolean;
}

export interface QuenloFillAnswer {
  error?: string;
  success?: boolean;
  unmatched?: string[];
}

export interface RAGSearchResult {
  doc_id: string;
  doc_title: string;
  source_type: string;
  display_text: string;
  heading_context: string;
  score: number;
  is_semantic: boolean;
}

export interface RegisterRequest {
  school_code: string;
  school_name: string;
  name: string;
  login_id?: string;
  phone: string;
  email?: string;
  password: string;
  role: string;
  class_phone?: string;
  department?: string;
  task_name?: string;
  position?: string;
  grade?: number;
  class_num?: number;
}

export interface SchoolResult {
  name: string;
  code: string;
  address: string;
  region: string;
}

export interface Student {
  class_num: number;
  gender: string;
  grade: number;
  id: string;
  is_active: boolean;
  name: string;
  number: number;
  parent_consent_code: string;
  parent_phone: string;
  parent_phone2: string;
}

export interface SystemInfo {
  os: string;
  arch: string;
  toolchain_version: string;
  num_cpu: number;
}

export interface TodoExtractedNotice {
  title: string;
  description: string;
  doc_title: string;
}

export interface TodoItem {
  id: string;
  title: string;
  description: string;
  scope: string;
  priority: number;
  is_completed: boolean;
  due_date?: string;
  created_at: string;
  checklist: string;
}

export interface UpdateNotice {
  version: string;
}

export interface UploadFileResult {
  success: boolean;
  id: string;
  file_name: string;
  content_type: string;
  size: number;
  url?: string;
  error?: string;
}

export interface VelmoraDraftResult {
  found: boolean;
  fields_json: string;
  strokes_json: string;
}

export interface WikiPage {
  id: string;
  topic: string;
  content: string;
  source_doc_ids: string[];
  synth_model: string;
  created_at: string;
  updated_at: string;
}

export interface WikiPageSummary {
  id: string;
  topic: string;
  source_doc_ids: string[];
  synth_model: string;
  updated_at: string;
}

export interface clientActionStatus {
  mode: string;
  manifest?: string;
  message?: string;
}

export interface systemStatusResponse {
  status: string;
  role: string;
  service: string;
  server_version: string;
  min_client_versions: Record<string, string> | null;
  client_action: Record<string, clientActionStatus> | null;
  active_endpoints_version: number;
  time: string;
}

export interface Operations {
  // ai
  CancelAIGenerate: (...args: []) => Promise<void>;
  CheckOllama: (...args: []) => Promise<OllamaStatus>;
  DeleteAILog: (...args: [string]) => Promise<void>;
  DeleteLocalModel: (...args: [string]) => Promise<boolean>;
  ExtractKeywordsLocalAI: (...args: [string]) => Promise<string>;
  GenerateAIStream: (...args: [string, string, string]) => Promise<void>;
  GenerateAIStreamTiered: (...args: [string, string, string, string, string]) => Promise<void>;
  GenerateAISync: (...args: [string, string]) => Promise<string>;
  GenerateAISyncTiered: (...args: [string, string, string, string]) => Promise<string>;
  GetAILogs: (...args: []) => Promise<AILog[]>;
  GetLocalModels: (...args: []) => Promise<string[]>;
  GetLocalModelsDetail: (...args: []) => Promise<LocalModelInfo[]>;
  InstallOllama: (...args: []) => Promise<OllamaStatus>;
  PullModel: (...args: [string]) => Promise<PullModelResult>;
  SaveAILog: (...args: [string, string, string]) => Promise<void>;
  StartOllama: (...args: []) => Promise<OllamaStatus>;
  StopOllama: (...args: []) => Promise<OllamaStatus>;

  // app
  ApplyUpdate: (...args: []) => Promise<void>;
  CaptureScreenshot: (...args: []) => Promise<string>;
  CheckForUpdateWithDelay: (...args: [boolean]) => Promise<void>;
  GetAIBenchmark: (...args: []) => Promise<AIBenchmark>;
  GetAppVersion: (...args: []) => Promise<string>;
  GetSystemInfo: (...args: []) => Promise<SystemInfo>;
  GetSystemStatus: (...args: []) => Promise<systemStatusResponse>;
  OpenExternalURL: (...args: [string]) => Promise<void>;
  OpenPrintHTML: (...args: [string]) => Promise<void>;
  PrepareFeedbackData: (...args: []) => Promise<FeedbackData>;
  RenameComputer: (...args: [string]) => Promise<string>;
  ShowWindow: (...args: []) => Promise<void>;
  WindowSetAlwaysOnTop: (...args: [boolean]) => Promise<void>;

  // core
  ClearActivityLog: (...args: []) => Promise<void>;
  ClearAllLocalData: (...args: []) => Promise<void>;
  ClearAppMode: (...args: []) => Promise<void>;
  GetActivityLog: (...args: [number]) => Promise<JsonText<ActivityEntry[]>>;
  GetAppMode: (...args: []) => Promise<string>;
  GetLockTimeout: (...args: []) => Promise<number>;
  IsPersonalMode: (...args: []) => Promise<boolean>;
  LogActivity: (...args: [string, string, string, string]) => Promise<void>;
  ReplicateToBackup: (...args: []) => Promise<void>;
  SetAppMode: (...args: [string]) => Promise<void>;
  SetLockTimeout: (...args: [number]) => Promise<void>;

  // documents
  CheckExcel: (...args: []) => Promise<HancomAvailability>;
  CheckHancom: (...args: []) => Promise<HancomAvailability>;
  CheckOfficeStatus: (...args: []) => Promise<OfficeStatus>;
  ClearConvertedPages: (...args: [string]) => Promise<void>;
  ConvertExcelToPdf: (...args: [string, string]) => Promise<HwpConvertResult>;
  ConvertHwp: (...args: [string, string, string]) => Promise<HwpConvertResult>;
  ConvertHwpToPages: (...args: [string, string]) => Promise<HwpPagesResult>;
  ConvertHwpToText: (...args: [string, string]) => Promise<HwpTextResult>;
  ConvertOdtToText: (...args: [string]) => Promise<ConvertToMarkdownResult>;
  ConvertPdfToText: (...args: [string]) => Promise<ConvertToMarkdownResult>;
  ConvertPptToPdf: (...args: [string, string]) => Promise<HwpConvertResult>;
  ConvertToMarkdown: (...args: [string, string]) => Promise<ConvertToMarkdownResult>;
  ConvertToPdfAndImages: (...args: [string, string]) => Promise<PdfConvertResult>;
  ConvertWithQuenlo: (...args: [string, string]) => Promise<ConvertToMarkdownResult>;
  ConvertWordToPdf: (...args: [string, string]) => Promise<HwpConvertResult>;
  DeleteLocalVelmoraDraft: (...args: [string]) => Promise<void>;
  DeleteVelmoraDraft: (...args: [string]) => Promise<void>;
  DownloadFile: (...args: [string, string]) => Promise<DownloadFileResult>;
  ExtractHwpFields: (...args: [string]) => Promise<JsonText<QuenloFieldsAnswer>>;
  FillHwpTemplate: (...args: [string, string, string]) => Promise<FillHwpTemplateResult>;
  FillHwpTemplateMulti: (...args: [string, Record<string, string>, string]) => Promise<FillHwpTemplateResult>;
  FillHwpxWithQuenlo: (...args: [string, string, string]) => Promise<JsonText<QuenloFillAnswer>>;
  GetConvertedPage: (...args: [string, number]) => Promise<GetConvertedPageResult>;
  GetFileDataURL: (...args: [string]) => Promise<string>;
  GetFileModTimeMs: (...args: [string]) => Promise<number>;
  GetLocalVelmoraDraft: (...args: [string]) => Promise<LocalDraftMeta>;
  GetLocalVelmoraDrafts: (...args: []) => Promise<DraftListItem[]>;
  HasVelmoraDraft: (...args: [string]) => Promise<boolean>;
  LoadDerezorAsset: (...args: [string, string]) => Promise<string>;
  LoadLocalHwpInfo: (...args: [string]) => Promise<LocalHwpInfo>;
  LoadVelmoraDraft: (...args: [string]) => Promise<VelmoraDraftResult>;
  OpenFileNatively: (...args: [string]) => Promise<void>;
  PreviewHwp: (...args: [string, string]) => Promise<LocalHwpInfo>;
  PreviewHwpx: (...args: [string, string]) => Promise<LocalHwpInfo>;
  QuitHwp: (...args: []) => Promise<void>;
  SaveConvertedPage: (...args: [string, number, string]) => Promise<void>;
  SaveDerezorAsset: (...args: [string, string, string]) => Promise<void>;
  SaveFileBytes: (...args: [string, string]) => Promise<DownloadFileResult>;
  SaveFileBytesSilently: (...args: [string, string]) => Promise<DownloadFileResult>;
  SaveLocalVelmoraDraft: (...args: [string, string, string, string, string, string, string[]]) => Promise<string>;
  SaveVelmoraDraft: (...args: [string, string, string]) => Promise<void>;
  SelectAndUploadDoc: (...args: []) => Promise<UploadFileResult>;
  SelectAndUploadFiles: (...args: []) => Promise<UploadFileResult[] | null>;
  SelectSaveFile: (...args: []) => Promise<string>;
  SelectTemplateFile: (...args: []) => Promise<string>;
  UploadFileFromBytes: (...args: [string, string]) => Promise<UploadFileResult>;

  // knowledge
  DeleteDocumentIndex: (...args: [string]) => Promise<void>;
  DeleteLocalKnowledge: (...args: [string]) => Promise<void>;
  DeleteWikiPage: (...args: [string]) => Promise<void>;
  ExtractTodoAndNotifyFromDoc: (...args: [string, string]) => Promise<void>;
  GetIndexedDocIDs: (...args: []) => Promise<string[] | null>;
  GetLocalKnowledge: (...args: []) => Promise<KnowledgeDoc[]>;
  GetLocalLinkers: (...args: []) => Promise<Bookmark[]>;
  GetOntologyGraph: (...args: []) => Promise<OntologyGraph>;
  GetWikiPage: (...args: [string]) => Promise<WikiPage>;
  GetWikiPages: (...args: []) => Promise<WikiPageSummary[]>;
  GetWikiSynthesisStatus: (...args: [string]) => Promise<string>;
  IndexDocument: (...args: [string, string, string, string]) => Promise<void>;
  OpenLocalKnowledgeFile: (...args: [string, string]) => Promise<void>;
  RefineSearchQuery: (...args: [string]) => Promise<string>;
  SearchKnowledge: (...args: [string, number]) => Promise<RAGSearchResult[]>;
  SearchWikiPages: (...args: [string, number]) => Promise<WikiPage[]>;
  SyncKnowledge: (...args: [string, string, string]) => Promise<void>;
  SyncLinkers: (...args: [string]) => Promise<void>;
  TriggerWikiSynthesis: (...args: [string]) => Promise<void>;

  // plugins
  GetPlugins: (...args: []) => Promise<PluginInfo[]>;

  // records
  BackupAllLocalStudents: (...args: [string]) => Promise<BackupResult>;
  ClearLocalClass: (...args: [number, number]) => Promise<void>;
  CountLocalStudents: (...args: []) => Promise<number>;
  DeleteAttendanceRecord: (...args: [string]) => Promise<void>;
  DeleteCounselingRecord: (...args: [string]) => Promise<void>;
  DeleteCurriculumEvaluation: (...args: [string]) => Promise<void>;
  DeleteDerezorClass: (...args: [string]) => Promise<void>;
  DeleteLocalStudentBatch: (...args: [string[]]) => Promise<void>;
  DeleteLocalStudentsBackup: (...args: [string]) => Promise<void>;
  DeleteOpinionHistory: (...args: [string]) => Promise<void>;
  DeleteTodoItem: (...args: [string]) => Promise<void>;
  DeleteTodoItems: (...args: [string[]]) => Promise<void>;
  GetCounselingRecords: (...args: [string]) => Promise<CounselingRecord[] | null>;
  GetCurriculumEvaluations: (...args: []) => Promise<EvalRecord[] | null>;
  GetCurriculumStandards: (...args: [string, string]) => Promise<CurriculumStandard[] | null>;
  GetCurriculumVersions: (...args: []) => Promise<CurriculumVersion[] | null>;
  GetDerezorClasses: (...args: []) => Promise<JsonText<DerezorClass[]>>;
  GetLocalStudentBackupBatches: (...args: []) => Promise<LocalStudentBackupBatch[]>;
  GetLocalStudents: (...args: [number, number]) => Promise<JsonText<Student[]>>;
  GetMonthAttendanceRecords: (...args: [string]) => Promise<AttendanceRecord[] | null>;
  GetOpinionHistories: (...args: [string]) => Promise<OpinionRecord[] | null>;
  GetOpinionRecords: (...args: []) => Promise<OpinionRecord[] | null>;
  GetSchoolYearRecords: (...args: [number]) => Promise<AttendanceRecord[] | null>;
  GetSubjectResults: (...args: [number, number, string]) => Promise<JsonText<Record<string, string>>>;
  GetSubjectTemplate: (...args: [number, number, string]) => Promise<JsonText<string[]>>;
  GetTodos: (...args: [string, string]) => Promise<TodoItem[] | null>;
  InsertDerezorClass: (...args: [string]) => Promise<void>;
  InsertLocalStudent: (...args: [string]) => Promise<void>;
  MergeLocalStudentsConfig: (...args: [number, number, string]) => Promise<void>;
  MergeSubjectResult: (...args: [number, number, string, string, string]) => Promise<void>;
  ReplaceAttendanceEvent: (...args: [string[], string, string[], string, string, number, boolean, boolean, boolean]) => Promise<void>;
  RestoreLocalStudentsBackup: (...args: [string]) => Promise<number>;
  SaveAttendanceDays: (...args: [string[], number]) => Promise<void>;
  SaveAttendanceDocs: (...args: [string[], string, boolean]) => Promise<void>;
  SaveAttendanceRecord: (...args: [string, string, string, string]) => Promise<void>;
  SaveAttendanceRemarks: (...args: [string[], string]) => Promise<void>;
  SaveAttendanceType: (...args: [string[], string]) => Promise<void>;
  SaveCounselingRecord: (...args: [string, string, string, string]) => Promise<void>;
  SaveCurriculumEvaluation: (...args: [string, string, string, string, number, string]) => Promise<void>;
  SaveOpinionHistory: (...args: [string, string]) => Promise<void>;
  SaveOpinionRecord: (...args: [string, string]) => Promise<void>;
  SaveSubjectResults: (...args: [number, number, string, string]) => Promise<void>;
  SaveSubjectTemplate: (...args: [number, number, string, string]) => Promise<void>;
  SaveTodoItem: (...args: [string, string, string, number]) => Promise<void>;
  SaveTodoItemWithChecklist: (...args: [string, string, string, string, number]) => Promise<void>;
  SyncLocalStudentsConfig: (...args: [number, number, string]) => Promise<void>;
  ToggleTodoItem: (...args: [string]) => Promise<void>;
  UpdateCounselingRecord: (...args: [string, string, string, string]) => Promise<void>;
  UpdateLocalStudent: (...args: [string]) => Promise<void>;
  UpdateTodoChecklist: (...args: [string, string]) => Promise<void>;

  // session
  ChangePersonalLocalPassword: (...args: [string, string]) => Promise<void>;
  CheckConnection: (...args: []) => Promise<boolean>;
  ClearPersonalProfile: (...args: []) => Promise<void>;
  ClearUserQueue: (...args: []) => Promise<void>;
  DeleteStudentPin: (...args: [number, number, number, string]) => Promise<void>;
  ForgotPassword: (...args: [string]) => Promise<BasicAPIResponse>;
  GetAPIBase: (...args: []) => Promise<string>;
  GetPersonalProfile: (...args: []) => Promise<PersonalProfile>;
  GetPersonalSession: (...args: []) => Promise<PersonalSession>;
  GetQueueLength: (...args: []) => Promise<number>;
  GetRememberedPassword: (...args: [string]) => Promise<string>;
  GetResolvedEndpoints: (...args: []) => Promise<EndpointsSet>;
  GetSchoolCode: (...args: []) => Promise<string>;
  GetSchoolName: (...args: []) => Promise<string>;
  GetToken: (...args: []) => Promise<string>;
  HasPersonalCredentials: (...args: []) => Promise<boolean>;
  HasPersonalProfile: (...args: []) => Promise<boolean>;
  IsLoggedIn: (...args: []) => Promise<boolean>;
  Login: (...args: [string, string]) => Promise<LoginResult>;
  Logout: (...args: []) => Promise<void>;
  PersonalFetchMe: (...args: []) => Promise<PersonalMe>;
  PersonalForgotPassword: (...args: [string]) => Promise<PersonalSimpleResult>;
  PersonalLogin: (...args: [string, string]) => Promise<PersonalAuthResult>;
  PersonalLogout: (...args: []) => Promise<void>;
  PersonalResendCode: (...args: [string]) => Promise<PersonalSimpleResult>;
  PersonalResetPassword: (...args: [string, string, string]) => Promise<PersonalSimpleResult>;
  PersonalSignup: (...args: [string, string, string]) => Promise<PersonalAuthResult>;
  PersonalSignupWithProfile: (...args: [PersonalSignupProfileRequest]) => Promise<PersonalAuthResult>;
  PersonalVerifyEmail: (...args: [string, string]) => Promise<PersonalAuthResult>;
  PullPersonalSync: (...args: []) => Promise<PersonalSimpleResult>;
  PushPersonalSync: (...args: []) => Promise<PersonalSimpleResult>;
  QueueOfflineAction: (...args: [string, string, string]) => Promise<void>;
  QueueOfflineRegistration: (...args: [RegisterRequest]) => Promise<void>;
  Register: (...args: [string, string, string, string, string, string, string, string, string, string, number, number]) => Promise<LoginResult>;
  RegisterWithEmail: (...args: [string, string, string, string, string, string, string, string, string, string, string, number, number]) => Promise<LoginResult>;
  ResetPassword: (...args: [string, string, string]) => Promise<BasicAPIResponse>;
  ResetStudentPin: (...args: [number, number, number, string]) => Promise<void>;
  ResolveEndpoints: (...args: []) => Promise<EndpointMetadata>;
  ResolvedAdminURL: (...args: []) => Promise<string>;
  ResolvedStudentWebURL: (...args: []) => Promise<string>;
  ResolvedSyncURL: (...args: []) => Promise<string>;
  ResolvedUpdateURL: (...args: []) => Promise<string>;
  SavePersonalProfile: (...args: [PersonalProfile]) => Promise<void>;
  SavePersonalSession: (...args: [PersonalSession]) => Promise<void>;
  SaveRememberedPassword: (...args: [string, string]) => Promise<void>;
  SearchSchool: (...args: [string]) => Promise<SchoolResult[]>;
  SetAPIBase: (...args: [string]) => Promise<void>;
  SetToken: (...args: [string]) => Promise<void>;
  SyncOfflineData: (...args: []) => Promise<void>;
  VerifyDerezorPassword: (...args: [string, string]) => Promise<boolean>;
  VerifyPersonalLocalLogin: (...args: [string, string]) => Promise<boolean>;
}

// Every event the back end sends, by name, with its payload.
export interface Events {
  'ai:chunk': string;
  'ai:done': string;
  'ai:error': string;
  'ai:fallback': string;
  'ai:quota_exceeded': string;
  'api-base-changed': string;
  'lock_timeout_changed': number;
  'todo:extracted': TodoExtractedNotice;
  'update:downloading': UpdateNotice;
  'update:ready': UpdateNotice;
  'update:restarting': UpdateNotice;
}
