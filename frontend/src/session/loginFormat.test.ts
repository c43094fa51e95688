import { describe, expect, it } from 'vitest';
import { formatLoginId, formatPhone, isValidEmail, retypeLoginId } from './loginFormat';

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
    ['김교사', '김교사'],
    ['2024kim@school.kr', '2024kim@school.kr'],
    ['010-1234-abcd', '010-1234-abcd'],
    ['010.1234.5678', '010.1234.5678'],
    ['+82 10 1234 5678', '+82 10 1234 5678'],
    ['', ''],
    ['   ', ''],
  ])('%s -> %s', (input, expected) => {
    expect(formatLoginId(input)).toBe(expected);
  });
});

// Types the text one character at a time at the end of the field, as a teacher does.
function typeAtEnd(text: string): string {
  let shown = '';
  for (const ch of text) shown = retypeLoginId(shown, shown + ch);
  return shown;
}

describe('retypeLoginId', () => {
  it.each([
    ['2024kim@school.kr', '2024kim@school.kr'],
    ['01012345678', '010-1234-5678'],
    ['010-1234-5678', '010-1234-5678'],
    ['0212345678', '02-1234-5678'],
    ['20241234567x@a.kr', '20241234567x@a.kr'],
    ['02kim', '02kim'],
    ['kim-2024', 'kim-2024'],
    ['김교사', '김교사'],
  ])('typing %s key by key shows %s', (typed, shown) => {
    expect(typeAtEnd(typed)).toBe(shown);
  });

  it.each([
    // an edit in the middle of a grouped number keeps the typed part and ungroups the rest
    ['010-1234-5678', '010-12a34-5678', '01012a345678'],
    // a pasted address replaces the whole number and stays as pasted
    ['010-1234-5678', 'kim-lee@school.kr', 'kim-lee@school.kr'],
    // a hyphen typed into an address is kept: the earlier text was no phone number
    ['kim', 'kim-', 'kim-'],
    ['kim@x.kr', 'kim@x.kr ', 'kim@x.kr'],
    // deleting the letter makes it a phone number again
    ['2024k', '2024', '202-4'],
  ])('%s edited to %s shows %s', (shown, next, expected) => {
    expect(retypeLoginId(shown, next)).toBe(expected);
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
