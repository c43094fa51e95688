import { describe, expect, it } from 'vitest';
import { formatLoginId, formatPhone, isValidEmail } from './loginFormat';

describe('formatPhone', () => {
  it.each([
    ['', ''],
    ['abc', ''],
    ['01', '01'],
    ['010', '010'],
    ['0101', '010-1'],
    ['0101234', '010-1234'],
    ['01012345', '010-1234-5'],
    ['01012345678', '010-1234-5678'],
    ['010123456789', '010-1234-5678'],
    ['010 1234 5678', '010-1234-5678'],
    ['02', '02'],
    ['021', '02-1'],
    ['02123', '02-123'],
    ['021234', '02-123-4'],
    ['021234567', '02-123-4567'],
    ['0212345678', '02-1234-5678'],
    ['02123456789', '02-1234-5678'],
    ['031-123-4567', '031-1234-567'],
  ])('%s -> %s', (input, expected) => {
    expect(formatPhone(input)).toBe(expected);
  });
});

describe('formatLoginId', () => {
  it.each([
    ['  Kim@School.kr ', 'Kim@School.kr'],
    ['teacher', 'teacher'],
    ['01012345678', '010-1234-5678'],
    [' 010-1234-56789 ', '010-1234-5678'],
    ['김교사', ''],
  ])('%s -> %s', (input, expected) => {
    expect(formatLoginId(input)).toBe(expected);
  });
});

describe('isValidEmail', () => {
  it.each([
    ['kim@school.kr', true],
    ['a@b.c', true],
    ['kim@school', false],
    ['kim school@x.kr', false],
    ['kim@@x.kr', false],
    ['@x.kr', false],
    ['kim@x.', false],
  ])('%s -> %s', (input, expected) => {
    expect(isValidEmail(input)).toBe(expected);
  });
});
