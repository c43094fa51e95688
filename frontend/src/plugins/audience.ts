// Audience codes: the short text form in which the school server's items name the users they go
// to, how a set of chosen users is written as codes and read back, and the texts of the chips.

export interface SchoolUser {
  id: string;
  name: string;
  role: string;
  department?: string;
  grade?: number;
  class_num?: number;
  number?: number;
  position?: string;
}

export type LabelForm = 'short' | 'long';

export const kNoDepartment = '미배정';

export const isDerezor = (u: SchoolUser) => u.role === 'derezor' || u.role === 'admin';
export const isStudent = (u: SchoolUser) => u.role === 'student';
export const isParent = (u: SchoolUser) => u.role === 'parent';

export const departmentOf = (u: SchoolUser) => (u.department ? u.department : kNoDepartment);
const whole = (value: unknown) => (typeof value === 'number' && Number.isInteger(value) ? value : Number.parseInt(String(value ?? ''), 10) || 0);
export const gradeOf = (u: SchoolUser) => whole(u.grade);
export const classOf = (u: SchoolUser) => whole(u.class_num);
export const numberOf = (u: SchoolUser) => whole(u.number);
export const idOf = (u: SchoolUser) => String(u.id);

// The user list of the school server's reply, with ids as text.
export function readSchoolUsers(reply: unknown): SchoolUser[] {
  const list = reply && typeof reply === 'object' ? (reply as { users?: unknown }).users : null;
  if (!Array.isArray(list)) return [];
  return list
    .filter((u): u is Record<string, unknown> => !!u && typeof u === 'object' && u.id !== undefined && u.id !== null)
    .map((u) => ({ ...(u as unknown as SchoolUser), id: String(u.id), name: typeof u.name === 'string' ? u.name : '' }));
}

export function expandAudience(codes: readonly string[], users: readonly SchoolUser[]): Set<string> {
  if (codes.includes('ALL')) return new Set(users.map(idOf));
  const has = new Set(codes);
  const selected = new Set<string>();
  for (const u of users) {
    const g = gradeOf(u);
    const c = classOf(u);
    const hit =
      has.has(`USER_${idOf(u)}`) ||
      (isDerezor(u) && (has.has('DEREZOR') || has.has(`DEREZOR_${departmentOf(u)}`))) ||
      (isStudent(u) && (has.has('STUDENT') || has.has(`STUDENT_${g}`) || has.has(`STUDENT_${g}_${c}`))) ||
      (isParent(u) && (has.has('PARENT') || has.has(`PARENT_${g}`) || has.has(`PARENT_${g}_${c}`)));
    if (hit) selected.add(idOf(u));
  }
  return selected;
}

const allIn = (members: readonly SchoolUser[], selected: ReadonlySet<string>) => members.every((u) => selected.has(idOf(u)));
const ascending = (values: Iterable<number>) => [...new Set(values)].sort((a, b) => a - b);

// Students or parents: the whole role, whole grades, whole classes, then single users.
function compressByClass(prefix: string, members: readonly SchoolUser[], selected: ReadonlySet<string>): string[] {
  if (members.length > 0 && allIn(members, selected)) return [prefix];
  const codes: string[] = [];
  for (const g of ascending(members.map(gradeOf))) {
    const ofGrade = members.filter((u) => gradeOf(u) === g);
    if (allIn(ofGrade, selected)) {
      codes.push(`${prefix}_${g}`);
      continue;
    }
    for (const c of ascending(ofGrade.map(classOf))) {
      const ofClass = ofGrade.filter((u) => classOf(u) === c);
      if (allIn(ofClass, selected)) codes.push(`${prefix}_${g}_${c}`);
      else for (const u of ofClass) if (selected.has(idOf(u))) codes.push(`USER_${idOf(u)}`);
    }
  }
  return codes;
}

export function compressAudience(selected: ReadonlySet<string>, users: readonly SchoolUser[], onlyDerezors: boolean): string[] {
  const codes: string[] = [];
  const derezors = users.filter(isDerezor);
  if (derezors.length > 0 && allIn(derezors, selected)) {
    codes.push('DEREZOR');
  } else {
    const departments = [...new Set(derezors.map(departmentOf))];
    for (const d of departments) {
      const group = derezors.filter((u) => departmentOf(u) === d);
      if (allIn(group, selected)) codes.push(`DEREZOR_${d}`);
      else for (const u of group) if (selected.has(idOf(u))) codes.push(`USER_${idOf(u)}`);
    }
  }
  if (!onlyDerezors) {
    codes.push(...compressByClass('STUDENT', users.filter(isStudent), selected));
    codes.push(...compressByClass('PARENT', users.filter(isParent), selected));
  }
  if (codes.includes('DEREZOR') && codes.includes('STUDENT') && codes.includes('PARENT')) return ['ALL'];
  if (codes.length === 0) return [onlyDerezors ? 'DEREZOR' : 'ALL'];
  return codes;
}

const kRoleWords: Record<string, string> = { STUDENT: '학생', PARENT: '학부모' };

export function audienceLabel(code: string, users: readonly SchoolUser[], form: LabelForm): string {
  if (code === 'DEREZOR') return '교직원 전체';
  if (code.startsWith('DEREZOR_')) return `교직원 ${code.slice('DEREZOR_'.length)}`;
  if (code.startsWith('USER_')) {
    const id = code.slice('USER_'.length);
    return users.find((u) => idOf(u) === id)?.name || '개별 사용자';
  }
  const parts = code.split('_');
  const word = kRoleWords[parts[0]];
  if (!word) return code;
  if (parts.length === 1) return `${word} 전체`;
  if (parts.length === 2) return `${word} ${parts[1]}학년`;
  return form === 'short' ? `${word} ${parts[1]}-${parts[2]}` : `${word} ${parts[1]}학년 ${parts[2]}반`;
}

// Codes as the server keeps them: joined by "," without blanks.
export function splitAudience(text: unknown): string[] {
  if (typeof text !== 'string') return [];
  return text
    .split(',')
    .map((c) => c.trim())
    .filter((c) => c !== '');
}

// --- the picker's tree ----------------------------------------------------------------------------

export interface AudienceGroup {
  key: string;
  label: string;
  members: SchoolUser[];
  children: AudienceGroup[];
  // Members listed directly under the group (its leaves), in the order shown.
  leaves: SchoolUser[];
}

const collator = new Intl.Collator('ko');
const byName = (a: SchoolUser, b: SchoolUser) => collator.compare(a.name, b.name);
const byNumber = (a: SchoolUser, b: SchoolUser) => numberOf(a) - numberOf(b);

function classTree(key: string, label: string, members: SchoolUser[]): AudienceGroup {
  const grades = ascending(members.map(gradeOf)).map((g) => {
    const ofGrade = members.filter((u) => gradeOf(u) === g);
    const classes = ascending(ofGrade.map(classOf)).map((c) => {
      const ofClass = ofGrade.filter((u) => classOf(u) === c).sort(byNumber);
      return { key: `${key}_${g}_${c}`, label: c === 0 ? kNoDepartment : `${c}반`, members: ofClass, children: [], leaves: ofClass };
    });
    return { key: `${key}_${g}`, label: g === 0 ? kNoDepartment : `${g}학년`, members: ofGrade, children: classes, leaves: [] };
  });
  return { key, label, members, children: grades, leaves: [] };
}

export function audienceTree(users: readonly SchoolUser[], onlyDerezors: boolean): AudienceGroup[] {
  const groups: AudienceGroup[] = [];
  const derezors = users.filter(isDerezor);
  if (derezors.length > 0) {
    const departments = [...new Set(derezors.map(departmentOf))].sort(collator.compare);
    groups.push({
      key: 'DEREZOR',
      label: '교직원',
      members: derezors,
      children: departments.map((d) => {
        const group = derezors.filter((u) => departmentOf(u) === d).sort(byName);
        return { key: `DEREZOR_${d}`, label: d, members: group, children: [], leaves: group };
      }),
      leaves: [],
    });
  }
  if (onlyDerezors) return groups;
  const students = users.filter(isStudent);
  if (students.length > 0) groups.push(classTree('STUDENT', '학생', students));
  const parents = users.filter(isParent);
  if (parents.length > 0) groups.push(classTree('PARENT', '학부모', parents));
  return groups;
}
