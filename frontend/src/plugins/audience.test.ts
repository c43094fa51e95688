import { describe, expect, it } from 'vitest';
import { audienceLabel, audienceTree, compressAudience, expandAudience, type SchoolUser } from './audience';

// Two departments and a teacher without one; grade 2 with two classes, grade 3 with one; two
// parents; one user of another role.
const users: SchoolUser[] = [
  { id: 't1', name: '한교사', role: 'derezor', department: '교무부' },
  { id: 't2', name: '강교사', role: 'admin', department: '교무부' },
  { id: 't3', name: '오교사', role: 'derezor', department: '' },
  { id: 't4', name: '남교사', role: 'derezor', department: '연구부', position: '부장' },
  { id: 's1', name: '가학생', role: 'student', grade: 2, class_num: 1, number: 2 },
  { id: 's2', name: '나학생', role: 'student', grade: 2, class_num: 1, number: 1 },
  { id: 's3', name: '다학생', role: 'student', grade: 2, class_num: 2, number: 1 },
  { id: 's4', name: '라학생', role: 'student', grade: 2, class_num: 2, number: 2 },
  { id: 's5', name: '마학생', role: 'student', grade: 3, class_num: 2, number: 1 },
  { id: 'p1', name: '가학부모', role: 'parent', grade: 2, class_num: 1 },
  { id: 'p2', name: '마학부모', role: 'parent', grade: 3, class_num: 2 },
  { id: 'x1', name: '외부인', role: 'guest' },
];
const noParents = users.filter((u) => u.role !== 'parent');
const ids = (...list: string[]) => new Set(list);
const teachers = ['t1', 't2', 't3', 't4'];
const students = ['s1', 's2', 's3', 's4', 's5'];

describe('compressAudience', () => {
  it.each([
    ['nobody', [], false, ['ALL']],
    ['nobody, teachers only', [], true, ['DEREZOR']],
    ['only a user of another role', ['x1'], false, ['ALL']],
    ['all three roles', [...teachers, ...students, 'p1', 'p2'], false, ['ALL']],
    ['all teachers, teachers only', teachers, true, ['DEREZOR']],
    ['two whole departments', ['t1', 't2', 't4'], false, ['DEREZOR_교무부', 'DEREZOR_연구부']],
    ['part of a department', ['t1'], false, ['USER_t1']],
    ['the teacher without a department', ['t3'], false, ['DEREZOR_미배정']],
    ['grade 2 but one student', ['s1', 's2', 's3'], false, ['STUDENT_2_1', 'USER_s3']],
    ['a whole grade', ['s1', 's2', 's3', 's4'], false, ['STUDENT_2']],
    ['the only parent of grade 3', ['p2'], false, ['PARENT_3']],
    ['students are left out for teachers only', ['t1', 's1', 's2'], true, ['USER_t1']],
  ])('%s', (_, selected, onlyDerezors, codes) => {
    expect(compressAudience(ids(...selected), users, onlyDerezors)).toEqual(codes);
  });

  it('gives DEREZOR and STUDENT, not ALL, when the school has no parent accounts', () => {
    expect(compressAudience(ids(...teachers, ...students), noParents, false)).toEqual(['DEREZOR', 'STUDENT']);
  });

  it('reads back what it wrote', () => {
    for (const chosen of [['t1', 't2', 't4', 's1', 's2', 's3'], ['t3', 's5', 'p1'], ['s4']]) {
      expect(expandAudience(compressAudience(ids(...chosen), users, false), users)).toEqual(ids(...chosen));
    }
  });
});

describe('expandAudience', () => {
  it.each([
    ['ALL selects everyone, other roles included', ['ALL'], users.map((u) => u.id)],
    ['a department', ['DEREZOR_교무부'], ['t1', 't2']],
    ['teachers without a department', ['DEREZOR_미배정'], ['t3']],
    ['a class of students and a single user', ['STUDENT_2_2', 'USER_x1'], ['s3', 's4', 'x1']],
    ['a grade of parents', ['PARENT_2'], ['p1']],
    ['an unknown user', ['USER_zz'], []],
  ])('%s', (_, codes, selected) => {
    expect(expandAudience(codes, users)).toEqual(new Set(selected));
  });
});

describe('audienceLabel', () => {
  it.each([
    ['DEREZOR', '교직원 전체', '교직원 전체'],
    ['DEREZOR_교무_기획부', '교직원 교무_기획부', '교직원 교무_기획부'],
    ['STUDENT', '학생 전체', '학생 전체'],
    ['STUDENT_3', '학생 3학년', '학생 3학년'],
    ['STUDENT_3_2', '학생 3-2', '학생 3학년 2반'],
    ['PARENT_1_4', '학부모 1-4', '학부모 1학년 4반'],
    ['PARENT', '학부모 전체', '학부모 전체'],
    ['USER_t4', '남교사', '남교사'],
    ['USER_gone', '개별 사용자', '개별 사용자'],
    ['ALL', 'ALL', 'ALL'],
  ])('%s', (code, short, long) => {
    expect(audienceLabel(code, users, 'short')).toBe(short);
    expect(audienceLabel(code, users, 'long')).toBe(long);
  });
});

describe('audienceTree', () => {
  it('sorts departments and names in Korean order and students by number', () => {
    const [derezors, pupils] = audienceTree(users, false);
    expect(derezors.children.map((g) => g.label)).toEqual(['교무부', '미배정', '연구부']);
    expect(derezors.children[0].leaves.map((u) => u.name)).toEqual(['강교사', '한교사']);
    expect(pupils.children.map((g) => g.label)).toEqual(['2학년', '3학년']);
    expect(pupils.children[0].children[0].leaves.map((u) => u.id)).toEqual(['s2', 's1']);
  });

  it('offers only teachers when asked and skips empty roles', () => {
    expect(audienceTree(users, true).map((g) => g.label)).toEqual(['교직원']);
    expect(audienceTree(noParents, false).map((g) => g.label)).toEqual(['교직원', '학생']);
  });
});
