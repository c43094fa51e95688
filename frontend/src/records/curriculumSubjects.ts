// The subjects the evaluation form offers, by the school's level and the class's grade.

const kElementaryLower = ['국어', '수학', '바른 생활', '슬기로운 생활', '즐거운 생활', '안전한 생활', '창의적 체험활동', '기타'];
const kElementaryMiddle = ['국어', '영어', '수학', '사회', '과학', '도덕', '음악', '미술', '체육', '창의적 체험활동', '기타'];
const kElementaryUpper = ['국어', '영어', '수학', '사회', '과학', '도덕', '실과', '음악', '미술', '체육', '창의적 체험활동', '기타'];
const kMiddle = ['국어', '도덕', '사회', '역사', '수학', '과학', '기가', '체육', '음악', '미술', '영어', '정보', '한문', '기타'];
const kHigh = ['국어', '수학', '영어', '한국사', '사회탐구', '과학탐구', '체육', '예술', '기술·가정', '제2외국어/한문', '교양', '기타'];
const kOther = ['국어', '영어', '수학', '과학', '사회', '역사', '도덕', '미술', '음악', '체육', '기술·가정', '정보', '기타'];

export const kDefaultSubject = '국어';

export function subjectMenu(schoolName: string | undefined, grade: number): readonly string[] {
  const school = schoolName ?? '';
  if (school.includes('초등')) {
    if (grade === 1 || grade === 2) return kElementaryLower;
    if (grade === 3 || grade === 4) return kElementaryMiddle;
    return kElementaryUpper;
  }
  if (school.includes('중학')) return kMiddle;
  if (school.includes('고등')) return kHigh;
  return kOther;
}
