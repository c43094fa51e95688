// The performance-assessment plan page's pure parts: the plan, the sample library, the sample
// answers, the grading prompt and the reading of the AI's grading answer.

export interface Plan {
  subject: string;
  title: string;
  criteria: string;
  questions: string;
}

export const kInitialPlan: Plan = {
  subject: '국어',
  title: '글을 읽고 요약하기 수행평가',
  criteria: ['1. 주제 파악 능력 (40%)', '2. 문장의 자연스러운 연결 (30%)', '3. 띄어쓰기 및 맞춤법 (30%)'].join('\n'),
  questions: '제시문 [환경 오염과 생태계]를 읽고, 핵심 내용을 200자 내외로 요약하여 설명하는 글을 작성하시오.',
};

export type GradingMode = 'custom' | 'prompt';

export const kInitialCustomCriterion = '핵심 키워드 "생태계", "오염", "보존"이 모두 들어가고 문장이 명사형이 아닌 서술형으로 끝날 것';
export const kInitialPromptCriterion =
  '글의 요약 수준이 우수하며 맞춤법 오류가 2개 이하인지 평가하고 100점 만점으로 점수를 주며 상세한 개선 피드백을 한 문장으로 작성해줘.';

export interface StudentEntry {
  answer: string;
  score: string;
  feedback: string;
  graded: boolean;
}

const kEvenAnswer =
  '환경 오염으로 인해 생태계가 파괴되면 결국 인간에게도 큰 피해가 돌아온다. 따라서 생태계를 보존하고 오염 물질 배출을 줄이기 위해 국가와 개인이 노력해야 한다.';
const kOddAnswer = '지구가 더워지고 오염되고 있다. 동물들이 살 곳이 없어지고 있다. 생태계를 깨끗하게 보호하자. 쓰레기를 함부로 버리지 말자.';

export function sampleAnswer(number: number): string {
  return number % 2 === 0 ? kEvenAnswer : kOddAnswer;
}

// Fresh entries for a newly loaded list: sample answers, nothing graded.
export function freshEntries(students: readonly { id: string; number: number }[]): Record<string, StudentEntry> {
  const entries: Record<string, StudentEntry> = {};
  for (const s of students) entries[s.id] = { answer: sampleAnswer(s.number), score: '', feedback: '', graded: false };
  return entries;
}

export interface SamplePlan {
  id: string;
  school: string;
  grade: string;
  subject: string;
  title: string;
  criteria: string;
  questions: string;
}

export const kSamplePlans: readonly SamplePlan[] = [
  {
    id: '1',
    school: '새솔초등학교',
    grade: '5학년',
    subject: '국어',
    title: '글의 요약 및 핵심어 찾기 수행평가',
    criteria: ['1. 핵심어 포함 여부 (40점)', '2. 요약의 명확성 (40점)', '3. 맞춤법 및 성실성 (20점)'].join('\n'),
    questions: '제시문을 읽고 문단별 중심 생각과 핵심 키워드를 찾아 3줄 이내로 서술하시오.',
  },
  {
    id: '2',
    school: '가람중학교',
    grade: '2학년',
    subject: '영어',
    title: '나의 진로 및 장래희망 영작문 평가',
    criteria: ['1. 내용 전달력 (40점)', '2. 어휘 및 영어 문법의 정확성 (40점)', '3. 분량 준수 (20점)'].join('\n'),
    questions: 'Write a short paragraph (50-80 words) about your dream job, including reasons why you want it.',
  },
  {
    id: '3',
    school: '한울고등학교',
    grade: '1학년',
    subject: '수학',
    title: '실생활 수학 모델링 계획서 작성',
    criteria: ['1. 수학적 원리 적용 (50점)', '2. 모델링의 창의성 (30점)', '3. 결론의 타당성 (20점)'].join('\n'),
    questions: '실생활에서 이차함수의 최대/최소를 활용한 사례를 한 가지 선정하고, 모델링 과정과 식을 포함한 계획서를 서술하시오.',
  },
  {
    id: '4',
    school: '다온중학교',
    grade: '3학년',
    subject: '역사',
    title: '역사적 인물 가상 인터뷰 대본 작성',
    criteria: ['1. 역사적 사실 고증 (40점)', '2. 인물의 성품/철학 표현 (40점)', '3. 독창성 및 흐름 (20점)'].join('\n'),
    questions: '조선 시대 인물 중 한 명을 선택하여, 당시의 시대적 갈등을 드러내는 3문답 분량의 가상 인터뷰 대본을 작성하시오.',
  },
];

// Exact, case-sensitive substring of the school name, title or subject; an empty text lists all.
export function searchSamplePlans(text: string): SamplePlan[] {
  return kSamplePlans.filter((p) => p.school.includes(text) || p.title.includes(text) || p.subject.includes(text));
}

export function planFromSample(sample: SamplePlan): Plan {
  return { subject: sample.subject, title: sample.title, criteria: sample.criteria, questions: sample.questions };
}

// The plan a chosen plan file stands for (the file's content is not read).
export function planFromFileName(fileName: string): Plan {
  const dot = fileName.lastIndexOf('.');
  const base = dot > 0 ? fileName.slice(0, dot) : fileName;
  return {
    subject: '국어',
    title: `${base} 수행평가`,
    criteria: ['1. 제시문 요약의 성실성 (40%)', '2. 논리적 인과관계 구조 (40%)', '3. 한글 맞춤법 준수 여부 (20%)'].join('\n'),
    questions: '본 계획서에 첨부된 지문과 서술형 채점 문항을 근거로 학생의 이해도 수준을 구체적으로 증명하십시오.',
  };
}

export function gradingPrompt(plan: Plan, mode: GradingMode, criterion: string, answer: string): string {
  const criterionLine = mode === 'custom' ? `[사용자 지정 채점기준]: ${criterion}` : `[AI 프롬프트 기준]: ${criterion}`;
  return [
    '당신은 학생들의 수행평가를 정밀하게 채점하고 피드백하는 노련한 교사입니다. 다음 정보에 입각하여 학생의 답변을 냉정하고 신중하게 채점하십시오.',
    '',
    '[수행평가 정보]',
    `- 평가명: ${plan.title}`,
    `- 문항: ${plan.questions}`,
    '- 평가 및 채점기준:',
    plan.criteria,
    criterionLine,
    '',
    '[학생의 답변]',
    `"${answer}"`,
    '',
    '[요구사항]',
    '1. 위 채점기준에 근거하여 100점 만점 기준으로 점수를 부여하십시오.',
    "2. 학생의 답변에 대한 칭찬과 개선점을 지적하는 1~2문장의 평가/피드백(평어)을 '-함', '-임' 형태로 완결성 있게 작성하십시오.",
    '3. 반드시 다음 포맷을 철저히 지키십시오:',
    '[점수] <점수숫자만 기재, 예: 85>',
    '[피드백] <피드백 내용 기재>',
    '',
    '[채점 결과]:',
  ].join('\n');
}

export interface GradingResult {
  // null when the answer gives no score after "[점수]": the teacher enters it by hand.
  score: string | null;
  feedback: string;
}

const kScorePattern = /\[점수\]\s*<?\s*(\d+)/;
const kFeedbackPattern = /\[피드백\]\s*<?([^>]*)/;

export function parseGrading(answer: string): GradingResult {
  const score = kScorePattern.exec(answer);
  const feedback = kFeedbackPattern.exec(answer);
  return {
    score: score ? score[1] : null,
    feedback: feedback ? feedback[1].trim() : answer.split('[점수]').join('').split('[피드백]').join('').trim(),
  };
}

// The assessment sheet as plain text.
export function assessmentSheet(plan: Plan): string {
  return [
    '[수행평가지]',
    '',
    `과목: ${plan.subject}`,
    `평가명: ${plan.title}`,
    '',
    `문항: ${plan.questions}`,
    '',
    '[채점기준]',
    plan.criteria,
  ].join('\n');
}

export function assessmentSheetName(plan: Plan): string {
  return `${plan.title}_수행평가지.txt`;
}
