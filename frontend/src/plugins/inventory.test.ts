import { describe, expect, it } from 'vitest';
import { actionRequest, defaultClass, defaultPerson, scaledSize, typedQuantity, type InventoryItem } from './inventory';

const rental: InventoryItem = { id: 1, name: '축구공 (5호)', item_type: 'rental', total_quantity: 10, current_quantity: 3 };
const consumable: InventoryItem = { ...rental, id: 2, name: '색종이', item_type: 'consumable' };

describe('inventory rules', () => {
  it.each([
    [4000, 3000, 800, 600],
    [3000, 4000, 600, 800],
    [640, 480, 640, 480],
    [1000, 1000, 800, 800],
    [801, 3, 800, 3],
  ])('a %i×%i photo is stored at %i×%i', (w, h, sw, sh) => {
    expect(scaledSize(w, h)).toEqual({ width: sw, height: sh });
  });

  it.each([
    ['', 1],
    ['abc', 1],
    ['0', 1],
    ['7', 7],
    ['-2', -2],
  ])('the typed quantity %j counts as %i', (text, n) => {
    expect(typedQuantity(text)).toBe(n);
  });

  it.each([
    [{ name: '김민수', role: 'derezor', grade: 3, classNum: 2 }, '3학년 2반', '김민수 선생님'],
    [{ name: '박관리', role: 'admin', grade: 3 }, '', '박관리'],
    [{ role: 'derezor', grade: '', classNum: 1 }, '', ''],
  ])('the action fields start from the user %j', (user, cls, person) => {
    expect(defaultClass(user)).toBe(cls);
    expect(defaultPerson(user)).toBe(person);
  });

  it.each([
    ['a loan', rental, { person: ' 김민수 선생님 ', quantity: 3 }, { actor_name: '김민수 선생님', action_type: 'rent', quantity: 3 }],
    ['a use without a person', consumable, { person: '  ', quantity: 1 }, { actor_name: '익명(관리자 소모)', action_type: 'consume', quantity: 1 }],
    ['a loan without a person', rental, { person: ' ', quantity: 1 }, '대상자(대여자) 이름을 기입해주세요.'],
    ['more than the stock', consumable, { person: '', quantity: 4 }, '잔여 수량 범위 내에서 입력해주세요.'],
    ['no quantity', rental, { person: '김', quantity: Number('') - 1 }, '잔여 수량 범위 내에서 입력해주세요.'],
    ['a broken quantity', rental, { person: '김', quantity: 1.5 }, '잔여 수량 범위 내에서 입력해주세요.'],
  ])('%s', (_, item, fields, expected) => {
    const request = actionRequest(item, { targetClass: ' 3학년 2반 ', remark: ' 체육대회 ', ...fields });
    if (typeof expected === 'string') expect(request).toEqual({ refused: expected });
    else expect(request).toEqual({ body: { target_class: '3학년 2반', remark: '체육대회', ...expected } });
  });
});
