import { describe, expect, it } from 'vitest';
import { maskDetail, maskId, maskName } from './activityMask';

describe('activity log masking', () => {
  it.each([
    ['', ''],
    ['김', '김'],
    ['김철', '김*'],
    ['김철수', '김*수'],
    ['남궁민수', '남**수'],
    ['Alice', 'A***e'],
  ])('name %j -> %j', (input, output) => expect(maskName(input)).toBe(output));

  it.each([
    ['', ''],
    ['ab', '****'],
    ['abcd', '****'],
    ['abcde', 'ab*de'],
    ['2025_3_2', '20****_2'],
    ['local_1700000000', 'lo************00'],
  ])('id %j -> %j', (input, output) => expect(maskId(input)).toBe(output));

  it.each([
    ['3학년 2반 7번 김철수', '3학년 2반 7번 김*수'],
    ['7번 김철수님은', '7번 김철수님은'],
    ['7번 김철수님', '7번 김**님'],
    ['12번  이영', '12번  이*'],
    ['학생 남궁민수 상담', '학생 남**수 상담'],
    ['우리학생 김철수', '우리학생 김철수'],
    ['교사 박영희', '교사 박*희'],
    ['연락처 010-1234-5678', '연락처 010-****-5678'],
    ['연락처 010.1234.5678', '연락처 010-****-5678'],
    ['연락처 010 123 5678', '연락처 010-****-5678'],
    ['연락처 01012345678', '연락처 010-****-5678'],
    ['학교 02-123-4567', '학교 02-****-4567'],
    ['학교 031-1234-5678', '학교 031-****-5678'],
    ['메일 teacher.kim@school.go.kr', '메일 te***@school.go.kr'],
    ['메일 a@b.kr', '메일 a***@b.kr'],
    ['2명 삭제', '2명 삭제'],
    ['', ''],
  ])('detail %j -> %j', (input, output) => expect(maskDetail(input)).toBe(output));
});
