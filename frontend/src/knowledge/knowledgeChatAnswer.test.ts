import { describe, expect, it } from 'vitest';
import { dashboardModel, errorNotice, referencesFor, systemTextFor, type SearchResult } from './knowledgeChatAnswer';

const hit = (fields: Partial<SearchResult>): SearchResult => ({
  doc_id: 'd1',
  doc_title: '체험학습 운영 규정',
  source_type: 'file',
  display_text: '[체험학습]\n신청은 7일 전까지',
  heading_context: '체험학습',
  score: 0.8,
  is_semantic: true,
  ...fields,
});

const kHead =
  '당신은 교사들을 위한 학교 규정 및 업무 지침 안내 AI입니다.\n' +
  '반드시 아래 제공된 [참고 문서]의 내용을 꼼꼼히 종합하여 상세하고 정확하게 답변을 작성하세요.\n' +
  '답변할 때 어떤 문서(제목)의 내용을 참고했는지 출처를 자연스럽게 명시해 주시고, 여러 문서에 걸쳐 연관된 내용이 있다면 하나로 조합하여 풍부하고 포괄적인 문맥을 제공하십시오.\n' +
  '제공된 참고 문서에 질문과 관련된 내용이 전혀 없다면, 외부 정보를 임의로 지어내지 말고 "검색된 규정에서 관련 내용을 찾을 수 없습니다."라고 안내하십시오.\n' +
  '\n' +
  '[참고 문서]\n';

describe('dashboard answer', () => {
  it('references: documents from the list, announcements by id, wiki pages with their note', () => {
    const wikiText = '위'.repeat(310);
    const refs = referencesFor(
      [
        hit({}),
        hit({ doc_id: '42', doc_title: '현장체험 공문', source_type: 'text', display_text: '공문 조각' }),
        hit({ doc_id: 'w1', doc_title: '체험학습', source_type: 'wiki', display_text: wikiText, score: 1, is_semantic: false }),
        hit({ doc_id: 'gone', doc_title: '사라진 문서', display_text: '남은 조각' }),
      ],
      [{ id: 'd1', title: '체험학습 운영 규정', source_type: 'file', markdown_content: '# 전문', original_filename: '규정.hwp', file_url: '/files/규정.hwp' }],
      [{ id: 42, title: '현장체험 공문', content: '공문 전문' }],
    );
    expect(refs.map((r) => r.doc)).toEqual([
      { id: 'd1', title: '체험학습 운영 규정', source_type: 'file', markdown_content: '# 전문', original_filename: '규정.hwp', file_url: '/files/규정.hwp' },
      { id: '42', title: '현장체험 공문', source_type: 'announcement', markdown_content: '공문 전문', original_filename: undefined, file_url: undefined },
      { id: 'w1', title: '[위키] 체험학습', source_type: 'wiki', markdown_content: wikiText },
      { id: 'gone', title: '사라진 문서', source_type: 'file', markdown_content: '남은 조각', original_filename: undefined, file_url: undefined },
    ]);
    expect(refs[2].matchSnippet).toBe(`(LLM 위키 합성본)\n${'위'.repeat(300)}...`);
    expect(refs[0].matchSnippet).toBe('[체험학습]\n신청은 7일 전까지');
    expect(refs[0].isSemantic).toBe(true);
  });

  it('the system text lists the references, or says nothing was found', () => {
    const refs = referencesFor([hit({}), hit({ doc_id: 'd2', doc_title: '복무 안내', display_text: '초과근무는 전날까지' })], [], []);
    expect(systemTextFor(refs)).toBe(
      kHead + '### [참고1] 체험학습 운영 규정\n[체험학습]\n신청은 7일 전까지\n\n---\n### [참고2] 복무 안내\n초과근무는 전날까지',
    );
    expect(systemTextFor([])).toBe(kHead + '현재 검색된 관련 문서 내용이 없습니다.');
  });

  it.each([
    [['exaone3.5:7.8b', 'Mistral:7b', 'EEVE-Korean:10.8b', 'Qwen2.5:7b'], 'Qwen2.5:7b'],
    [['exaone3.5:7.8b', 'mistral:7b', 'eeve-korean:10.8b'], 'eeve-korean:10.8b'],
    [['exaone3.5:7.8b', 'mistral:7b'], 'mistral:7b'],
    [['EXAONE3.5:2.4b', 'llama3.2:3b'], 'llama3.2:3b'],
    [['exaone3.5:2.4b'], 'qwen2.5:1.5b'],
  ])('local model among %j', (names, model) => {
    expect(dashboardModel(names)).toBe(model);
  });

  it.each([
    ['model requires more system 메모리 than is available (404)', '⚠️ **메모리 부족 안내**\n현재 데스크톱의 메모리로 실행하기엔 AI 모델이 너무 무겁습니다.\n[설정] 탭의 로컬 AI 관리에서 시스템에 맞는 \'가벼운 모델(Qwen2.5 1.5B 등)\'을 다운로드 받아주세요.'],
    ['Ollama 연결 오류 (404): model "qwen2.5:1.5b" not found', "⚠️ **AI 모델 미설치 안내**\n로컬 AI 모델을 찾을 수 없습니다. [설정] 탭의 '로컬 AI 관리' 단추를 눌러 기본 모델(Qwen2.5 등)을 설치해주세요."],
    ['HTTP 404', "⚠️ **AI 모델 미설치 안내**\n로컬 AI 모델을 찾을 수 없습니다. [설정] 탭의 '로컬 AI 관리' 단추를 눌러 기본 모델(Qwen2.5 등)을 설치해주세요."],
    ['Ollama 서버에 연결할 수 없습니다', '[오류 발생: Ollama 서버에 연결할 수 없습니다]'],
  ])('notice for %s', (error, notice) => {
    expect(errorNotice(error)).toBe(notice);
  });
});
