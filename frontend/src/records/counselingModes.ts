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
  학업: '#4338ca',
  교우관계: '#be185d',
  가정: '#b45309',
  진로: '#047857',
  '심리·정서': '#6d28d9',
  '행동·생활': '#b91c1c',
  기타: '#475569',
  기본생활: '#0f766e',
  학습태도: '#1d4ed8',
  봉사활동: '#be123c',
  행동특성: '#7e22ce',
};

export function areaColor(area: string): string {
  return Object.prototype.hasOwnProperty.call(kAreaColors, area) ? kAreaColors[area] : '#475569';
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
