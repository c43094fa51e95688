// This PC keeps its personal password as a bcrypt hash, and bcrypt reads at most 72 bytes: a
// longer password could be made on the account server and then never sign in here.
export const kMaxPasswordBytes = 72;
export const kPasswordTooLong = '비밀번호는 72바이트(한글 24자, 영문 72자)를 넘을 수 없습니다.';

export function passwordTooLong(password: string): boolean {
  return new TextEncoder().encode(password).length > kMaxPasswordBytes;
}
