// The personal profile form's values, its checks and the record it builds.
import type { PersonalProfile } from '../ui/user';
import { isValidEmail } from './loginFormat';

export interface ProfileFields {
  loginId: string;
  email: string;
  name: string;
  phone: string;
  position: string;
  schoolName: string;
  schoolCode: string;
  schoolAddress: string;
  schoolRegion: string;
  department: string;
  taskName: string;
  grade: string;
  classNum: string;
  password: string;
  confirm: string;
  consent: boolean;
}

export interface FormOptions {
  schoolRequired: boolean;
  signup: boolean;
}

export type ProfileRecord = Partial<PersonalProfile> & { privacy_consent?: boolean };

export const emptyProfileFields: ProfileFields = {
  loginId: '',
  email: '',
  name: '',
  phone: '',
  position: '',
  schoolName: '',
  schoolCode: '',
  schoolAddress: '',
  schoolRegion: '',
  department: '',
  taskName: '',
  grade: '',
  classNum: '',
  password: '',
  confirm: '',
  consent: false,
};

function text(value: unknown): string {
  if (typeof value === 'number') return String(value);
  return typeof value === 'string' ? value : '';
}

export function fieldsFromProfile(p: ProfileRecord | null | undefined): ProfileFields {
  if (!p) return { ...emptyProfileFields };
  return {
    ...emptyProfileFields,
    loginId: text(p.login_id),
    email: text(p.email),
    name: text(p.name),
    phone: text(p.phone),
    position: text(p.position),
    schoolName: text(p.school_name),
    schoolCode: text(p.school_code),
    schoolAddress: text(p.school_address),
    schoolRegion: text(p.school_region),
    department: text(p.department),
    taskName: text(p.task_name),
    grade: p.grade ? text(p.grade) : '',
    classNum: p.class_num ? text(p.class_num) : '',
  };
}

const kChecks: Array<[(f: ProfileFields, o: FormOptions) => boolean, string]> = [
  [(f) => !f.name.trim(), '이름을 입력해 주세요.'],
  [(f, o) => o.schoolRequired && !f.schoolName.trim(), '학교명을 입력해 주세요.'],
  [(f, o) => o.signup && !normal(f.email), '이메일을 입력해 주세요.'],
  [(f, o) => o.signup && !isValidEmail(normal(f.email)), '이메일 형식이 올바르지 않습니다.'],
  [(f, o) => o.signup && !f.password, '암호를 입력해 주세요.'],
  [(f, o) => o.signup && Array.from(f.password).length < 8, '암호는 8자 이상이어야 합니다.'],
  [(f, o) => o.signup && f.password !== f.confirm, '암호가 일치하지 않습니다.'],
  [(f) => !f.phone.trim(), '전화번호를 입력해 주세요.'],
  [(f, o) => o.signup && !f.consent, '개인정보 수집 및 이용에 동의해 주세요.'],
  [(f, o) => o.signup && !f.position, '교직 구분(교장/교감/담임/전담)을 선택해 주세요.'],
];

function normal(email: string): string {
  return email.trim().toLowerCase();
}

// The first failed check's warning, in the form's order, or null.
export function profileWarning(f: ProfileFields, o: FormOptions): string | null {
  for (const [fails, warning] of kChecks) if (fails(f, o)) return warning;
  return null;
}

function whole(value: string): number | undefined {
  const t = value.trim();
  if (!/^\d+$/.test(t)) return undefined;
  return parseInt(t, 10);
}

export function recordFromFields(f: ProfileFields, o: FormOptions): ProfileRecord {
  const record: ProfileRecord = {};
  const email = o.signup ? normal(f.email) : f.email.trim();
  const texts: Array<[keyof ProfileRecord, string]> = [
    ['login_id', o.signup ? email : f.loginId.trim()],
    ['name', f.name],
    ['phone', f.phone],
    ['school_name', f.schoolName],
    ['school_code', f.schoolCode],
    ['school_address', f.schoolAddress],
    ['school_region', f.schoolRegion],
    ['email', email],
    ['department', f.department],
    ['task_name', f.taskName],
    ['position', f.position],
  ];
  for (const [key, value] of texts) {
    const t = value.trim();
    if (t) (record as Record<string, unknown>)[key] = t;
  }
  const grade = whole(f.grade);
  if (grade !== undefined) record.grade = grade;
  const classNum = whole(f.classNum);
  if (classNum !== undefined) record.class_num = classNum;
  if (o.signup) {
    record.password = f.password;
    record.privacy_consent = f.consent;
  }
  return record;
}
