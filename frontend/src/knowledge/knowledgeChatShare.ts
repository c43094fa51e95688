// A finished question and answer offered to every teacher of the school as a shared knowledge document.
import { toast } from 'sonner';
import { apiFetch } from '../session/api';
import { shortened } from './knowledgeChatSessions';

const kQuestionTitleLength = 25;

export async function shareQuestionAndAnswer(question: string, answer: string): Promise<void> {
  try {
    const response = await apiFetch('/api/plugins/knowledge/docs', {
      method: 'POST',
      body: JSON.stringify({
        title: `[자주 묻는 질문] ${shortened(question, kQuestionTitleLength)}`,
        source_type: 'qa',
        original_filename: 'ai_qa_history.md',
        content: `**질문:**\n${question}\n\n**AI 규정 요약:**\n${answer}`,
      }),
    });
    if (response.ok) {
      toast.success('질의응답이 공유 지식베이스에 등록되었습니다!', {
        description: '다른 선생님들도 비슷한 질문 시 이 답변을 참조하게 됩니다.',
      });
    } else {
      toast.error(`지식베이스 공유에 실패했습니다: ${await response.text()}`);
    }
  } catch (err) {
    toast.error(`서버 오류가 발생했습니다: ${err instanceof Error ? err.message : String(err)}`);
  }
}
