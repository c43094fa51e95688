// The parent-consent letter: its links to the consent page and the text copied for the school's
// messaging service.
import { CONSENT_SITE_BASE } from '../session/api';

export interface ConsentStudent {
  id: string;
  number?: unknown;
  name?: unknown;
  grade?: unknown;
  class_num?: unknown;
  parent_consent_code?: unknown;
}

const part = (value: unknown) => encodeURIComponent(value === undefined || value === null ? '' : String(value));

function consentLink(params: Array<[string, unknown]>): string {
  return `${CONSENT_SITE_BASE}/parent/consent?${params.map(([k, v]) => `${k}=${part(v)}`).join('&')}`;
}

export function classConsentLink(school: string, grade: number, classNum: number): string {
  return consentLink([
    ['school', school],
    ['grade', grade],
    ['class', classNum],
  ]);
}

export function studentConsentLink(school: string, s: ConsentStudent): string {
  return consentLink([
    ['school', school],
    ['grade', s.grade],
    ['class', s.class_num],
    ['number', s.number],
    ['name', s.name],
  ]);
}

export const kLetterTitle = '만 14세 미만 개인정보동의 학부모 안내장';
export const kLetterGreeting =
  '학부모님 안녕하십니까? 본교에서는 자녀의 학습 성취도 분석 및 성장 포트폴리오를 제공하기 위해 케스트로완 서비스를 도입하여 교육 목적으로 이용하고자 합니다.';

// The letter as text. A child's code alone lets anyone consent for that child, so the codes stay
// on the cut-out cards and never go into a text pasted for the whole class.
export function consentLetterText(classLink: string): string {
  return [
    `[케스트로완] ${kLetterTitle}`,
    '',
    kLetterGreeting,
    '아래 주소(또는 안내장 QR)에 접속하신 뒤, 자녀의 6자리 동의 인증코드를 입력하시면 회원가입 없이 온라인으로 개인정보동의를 제출하실 수 있습니다.',
    `▶ 온라인 동의 주소: ${classLink}`,
  ].join('\n');
}
