// The two modes of the counselling page: counselling and observation notes, and life records
// that feed the behaviour remark. Both live in one table; a life record's type carries a prefix.

export type CounselingMode = 'counseling' | 'liferecord';

export const kLifeTypePrefix = '[생활] ';

export const kModeTitles: Record<CounselingMode, string> = {
  counseling: '상담 및 관찰 기록',
  liferecord: '생활기록(행동특성)',
};

export const kModeIcons: Record<CounselingMode, string> = {
  counseling: 'fi fi-rr-comments',
  liferecord: 'fi fi-rr-notebook',
};

export const kModeAreas: Record<CounselingMode, readonly string[]> = {
  counseling: ['학업', '교우관계', '가정', '진로', '심리·정서', '행동·생활', '기타'],
  liferecord: ['기본생활', '교우관계', '학습태도', '봉사활동', '행동특성', '기타'],
};

export const kTraitWords: Readonly<Record<string, readonly string[]>> = {
  기본생활: ['성실함', '규칙준수', '예의바름', '정리정돈', '시간관념', '책임감', '인사성'],
  교우관계: ['배려심', '협동심', '리더십', '경청', '갈등해결', '원만한관계', '양보'],
  학습태도: ['자기주도', '집중력', '호기심', '적극성', '과제집착력', '참여도', '창의성'],
  봉사활동: ['이타심', '자발성', '희생정신', '솔선수범', '환경보호', '도우미', '나눔'],
  행동특성: ['긍정적', '열정적', '신중함', '도전정신', '유머감각', '침착함', '활동적'],
  기타: ['다재다능', '예술적', '체력', '감수성', '다양성존중'],
};

const kAreaColors: Readonly<Record<string, string>> = {
  학업: '#6366f1',
  교우관계: '#ec4899',
  가정: '#f59e0b',
  진로: '#10b981',
  '심리·정서': '#8b5cf6',
  '행동·생활': '#ef4444',
  기타: '#64748b',
  기본생활: '#14b8a6',
  학습태도: '#3b82f6',
  봉사활동: '#f43f5e',
  행동특성: '#a855f7',
};

export function areaColor(area: string): string {
  return Object.prototype.hasOwnProperty.call(kAreaColors, area) ? kAreaColors[area] : '#64748b';
}

// The stored type of a note written in the mode.
export function storedType(mode: CounselingMode, area: string): string {
  return mode === 'liferecord' ? kLifeTypePrefix + area : area;
}

export function isLifeRecordType(type: string): boolean {
  return type.startsWith(kLifeTypePrefix);
}

// The area shown for a stored type in the mode, or nothing when the note belongs to the other mode.
export function areaInMode(mode: CounselingMode, type: string): string | undefined {
  const life = isLifeRecordType(type);
  if (mode === 'liferecord') return life ? type.slice(kLifeTypePrefix.length) : undefined;
  return life ? undefined : type;
}

// A suggested word joins the text once: an empty text becomes the word, else ", " and the word.
export function addTraitWord(text: string, word: string): string {
  if (text === '') return word;
  if (text.includes(word)) return text;
  return `${text}, ${word}`;
}
