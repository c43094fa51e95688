// The report the feedback page sends to the administrative web service, and how its reply reads.

export type ReportType = 'bug' | 'feedback' | 'idea';

export const REPORT_TYPES: { value: ReportType; label: string }[] = [
  { value: 'bug', label: '기능 오류' },
  { value: 'feedback', label: '사용자 의견' },
  { value: 'idea', label: '개선 제안' },
];

export const kFeedbackTimeoutMs = 15000;
export const kFailed = '접수에 실패했습니다.';
export const kTimedOut = '접수 요청 시간이 초과되었습니다 (15초).';

export interface FeedbackForm {
  reportType: ReportType;
  page: string;
  category: string;
  title: string;
  message: string;
  contactEmail: string;
  attachScreenshot: boolean;
}

export const EMPTY_FORM: FeedbackForm = {
  reportType: 'bug',
  page: '',
  category: '',
  title: '',
  message: '',
  contactEmail: '',
  attachScreenshot: true,
};

export interface ReportContext {
  contactName: string;
  schoolName: string;
  schoolCode: string;
  userMode: 'school' | 'personal';
  appVersion: string;
  userAgent: string;
  language: string;
  platform: string;
  screenshot: string;
  logs: string;
}

// Keys in the order the service reads them.
export function buildFeedbackBody(form: FeedbackForm, ctx: ReportContext) {
  return {
    report_type: form.reportType,
    title: form.title,
    message: form.message,
    category: form.category,
    page: form.page,
    contact_email: form.contactEmail,
    contact_name: ctx.contactName,
    school_name: ctx.schoolName,
    school_code: ctx.schoolCode,
    user_mode: ctx.userMode,
    app_version: ctx.appVersion,
    device_info: {
      userAgent: ctx.userAgent,
      language: ctx.language,
      platform: ctx.platform,
      // The capture still happens; a teacher who unticked the box sends none of it.
      screenshot: form.attachScreenshot ? ctx.screenshot : '',
      logs: ctx.logs,
    },
  };
}

// The personal profile's school code, when the stored profile is an object that has one.
export function profileSchoolCode(stored: string | null): string | null {
  if (!stored) return null;
  try {
    const profile = JSON.parse(stored);
    if (profile && typeof profile === 'object' && typeof profile.school_code === 'string' && profile.school_code) {
      return profile.school_code;
    }
  } catch {
    // not a stored profile
  }
  return null;
}

// The service's own `error` text from a failed reply's body, or the fixed text.
export function replyErrorText(body: string): string {
  try {
    const parsed = JSON.parse(body);
    if (parsed && typeof parsed === 'object' && typeof parsed.error === 'string' && parsed.error.trim()) return parsed.error;
  } catch {
    // no JSON body
  }
  return kFailed;
}

// POSTs the report without the teacher's credentials; a reply that is not a success, a network failure or
// the time-out rejects with the text to show.
export async function sendFeedback(url: string, body: unknown, fetchImpl: typeof fetch = fetch): Promise<void> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), kFeedbackTimeoutMs);
  try {
    let response: Response;
    try {
      response = await fetchImpl(url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        // The relay needs the program's own cookie; it goes no further than the program.
        credentials: 'same-origin',
        body: JSON.stringify(body),
        signal: controller.signal,
      });
    } catch (err) {
      if (controller.signal.aborted) throw kTimedOut;
      throw err instanceof Error && err.message ? err.message : kFailed;
    }
    if (!response.ok) {
      let text = '';
      try {
        text = await response.text();
      } catch {
        // the body could not be read
      }
      throw replyErrorText(text);
    }
  } finally {
    clearTimeout(timer);
  }
}
