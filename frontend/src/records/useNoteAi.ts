// The "AI 문장 생성" button's run: a local model for the task, the sentence, its clean-up.
import { useState } from 'react';
import { toast } from 'sonner';
import { routeAITaskOrNotify } from '../ai/noLocalModelNotice';
import { aiFailureMessage, buildCounselPrompt, cleanAnswer, kCounselTaskType, kEmptyAnswerError } from './counselingAi';
import type { CounselingMode } from './counselingModes';
import { generateAISyncTiered } from './calls';

export type AiStage = 'idle' | 'routing' | 'generating';

// `onSentence` answers false when the form it was asked from is gone; the sentence is then dropped.
export function useNoteAi(mode: CounselingMode, onSentence: (text: string) => boolean) {
  const [stage, setStage] = useState<AiStage>('idle');

  const run = async (text: string) => {
    if (text.trim() === '') {
      toast.error('먼저 자동 생성할 내용을 짧은 단어나 문장으로 입력해주세요.');
      return;
    }
    setStage('routing');
    try {
      const route = await routeAITaskOrNotify(kCounselTaskType);
      if (!route) return;
      setStage('generating');
      const answer = await generateAISyncTiered(
        route.model,
        buildCounselPrompt(mode, text),
        'standard',
        kCounselTaskType,
      );
      const trimmed = typeof answer === 'string' ? answer.trim() : '';
      if (trimmed === '') throw kEmptyAnswerError;
      if (!onSentence(cleanAnswer(trimmed))) return;
      toast.success('AI가 문장을 성공적으로 생성했습니다.');
    } catch (err) {
      toast.error(aiFailureMessage(err));
    } finally {
      setStage('idle');
    }
  };

  return { stage, run };
}
