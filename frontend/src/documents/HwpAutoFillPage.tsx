// The HWP auto-fill page: a template's page images and one input per field, each written by hand,
// by a streamed AI answer or all at once, previewed and saved as a filled copy.
import { useState } from 'react';
import { toast } from 'sonner';
import { useCurrentReducer } from '../ui/useCurrentReducer';
import { matchAnswer } from './autofillAnswer';
import { fieldName, readFieldList, type AutoFillField } from './autofillFields';
import { autofillPlan, autofillRoute, kAutofillTaskType, runAutofill } from './autofillRun';
import { AutoFillDoneDialog } from './AutoFillDoneDialog';
import { AutoFillFieldRow } from './AutoFillFieldRow';
import { FillingOverlay, Spinner } from './AutofillDialogs';
import { extractHwpFields, generateStream, openFileNatively, selectSaveFile, selectTemplateFile } from './calls';
import { stripMarkdown } from './stripMarkdown';
import { templateDocumentFor } from './templateDocument';
import { emptyForm, formReducer } from './templateForm';
import { useTemplateStream } from './useTemplateStream';
import { useTemplateWatch } from './useTemplateWatch';
import './hwpAutoFill.css';

const kUnknownError = '알 수 없는 오류';

export const kFieldSystemPrompt = [
  '당신은 대한민국 교사의 행정 업무와 문서 작성을 돕는 전문 AI 비서입니다.',
  "주어진 [항목명]과 [메모]를 바탕으로, 해당 빈칸에 들어갈 내용을 학교 공문서나 문서 양식에 어울리는 정중하고 전문적인 문체로 '서술 부분만' 길게 풀어서 작성해주세요.",
  '만약 메모가 비어있다면, [항목명]에 흔히 들어갈 법한 가장 모범적인 예시 문구를 창작해서 작성해주세요.',
  '내용을 설명하는 수식어나 인사말은 절대 빼고, 입력창에 바로 들어갈 텍스트 결과물만 출력하세요.',
].join('\n');

const errorText = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

export function HwpAutoFillPage() {
  const [form, dispatch, current] = useCurrentReducer(formReducer, emptyForm);
  const { path: templatePath, pages, text: documentText, fields, labels } = form;
  const [loading, setLoading] = useState(false);
  const [fillingAll, setFillingAll] = useState(false);
  const [previewing, setPreviewing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [doneDialog, setDoneDialog] = useState(false);
  const [boost, setBoost] = useState(false);

  const stream = useTemplateStream(templatePath !== null, {
    append: (index, text) => dispatch({ type: 'appended', index, text }),
    restore: (index, memo) => dispatch({ type: 'changed', index, change: { value: memo } }),
  });
  const watch = useTemplateWatch(templatePath, (info) => dispatch({ type: 'reloaded', info }));

  const loadTemplate = async () => {
    try {
      const path = await selectTemplateFile();
      if (!path) return;
      setLoading(true);
      watch.restart();
      toast.info('서식을 불러오고 파싱합니다. 시간이 조금 소요될 수 있습니다...');
      try {
        const info = await templateDocumentFor(path).load(path);
        const list = readFieldList(await extractHwpFields(path));
        const next = dispatch({ type: 'opened', path, info, labels: list?.labels ?? [], names: list?.names ?? {} });
        if (!info.success) toast.error(`불러오기 실패: ${info.error || kUnknownError}`);
        else if (next.fields.length === 0) toast.warning('문서 내에서 채울 수 있는 변수(표 양식, 괄호, {{..}} 등)를 찾을 수 없습니다.');
        else toast.success(`스마트 분석으로 ${next.fields.length}개의 입력 폼을 발견했습니다.`);
      } finally {
        setLoading(false);
      }
    } catch (err) {
      toast.error(errorText(err));
    }
  };

  const openOriginal = async () => {
    if (!templatePath) return;
    try {
      await openFileNatively(templatePath);
      toast.success('한글 프로그램을 실행했습니다. 저장 시 화면에 자동으로 갱신됩니다.', { icon: '📝' });
    } catch (err) {
      toast.error(`원본 파일을 열 수 없습니다: ${errorText(err)}`);
    }
  };

  const writeField = async (index: number) => {
    if (stream.streaming !== null) {
      toast.warning('이미 다른 필드의 AI 생성이 진행 중입니다.');
      return;
    }
    const field = fields[index];
    const memo = field.value;
    dispatch({ type: 'streamStarted', index });
    stream.begin(index, memo);
    const { model, tier } = await autofillRoute(boost);
    const message = `[항목명]: ${field.key}\n[메모]: ${memo === '' ? '없음' : memo}`;
    // Not awaited: the answer arrives as events.
    generateStream(model, kFieldSystemPrompt, message, tier, kAutofillTaskType).catch((err: unknown) => stream.fail(errorText(err)));
  };

  const valuesOf = (list: readonly AutoFillField[]) => {
    const values: Record<string, string> = {};
    for (const f of list) values[fieldName(f.key, labels)] = stripMarkdown(f.value);
    return values;
  };

  const preview = async (list: readonly AutoFillField[] = fields) => {
    if (!templatePath) return;
    setPreviewing(true);
    toast.info('미리보기를 생성 중입니다...');
    try {
      const answer = await templateDocumentFor(templatePath).preview(templatePath, valuesOf(list));
      if ('pages' in answer) {
        dispatch({ type: 'previewed', pages: answer.pages });
        toast.success('미리보기 갱신 완료!');
      } else {
        toast.error(`미리보기 생성 실패: ${answer.error || kUnknownError}`);
      }
    } catch (err) {
      toast.error(`미리보기 갱신 실패: ${errorText(err)}`);
    } finally {
      setPreviewing(false);
    }
  };

  const completeAll = async () => {
    const plan = autofillPlan(fields);
    if (plan === 'noFields') return;
    if (plan === 'allFilled') {
      toast.info('모든 항목이 이미 채워져 있습니다.');
      return;
    }
    setFillingAll(true);
    try {
      const { raw, answer } = await runAutofill({ templatePath: templatePath ?? '', documentText, boost, ...plan });
      if (!answer) {
        toast.error('AI의 응답 형식을 해석할 수 없습니다. 다시 시도해 주세요.');
        return;
      }
      // Against the fields as they are now: the teacher may have typed meanwhile.
      const result = matchAnswer(current().fields, answer);
      if (result.matched) {
        dispatch({ type: 'answered', fields: result.fields });
        toast.success('전체 자동 완성 성공!');
        void preview(result.fields);
        setDoneDialog(true);
      } else {
        toast.warning('AI가 문서 내용을 작성했으나 올바른 변수명으로 연결하지 못했습니다.');
        console.log('AI Raw Output:', raw);
      }
    } catch (err) {
      toast.error(`전체 자동 완성 실패: ${errorText(err)}`);
    } finally {
      setFillingAll(false);
    }
  };

  const save = async () => {
    if (!templatePath) return;
    try {
      const target = await selectSaveFile();
      if (!target) return;
      setSaving(true);
      try {
        const values = valuesOf(fields);
        toast.info('문서 서식을 유지하며 내용을 작성 중입니다...');
        const outcome = await templateDocumentFor(templatePath).save(templatePath, target, values);
        if (outcome.saved) {
          if (outcome.unmatched.length > 0)
            toast.warning(`저장 완료되었으나 다음 변수는 서식 내에서 대체되지 못했습니다: ${outcome.unmatched.join(', ')}`);
          toast.success(`저장 완료!\n${target}`);
          setDoneDialog(false);
        } else {
          toast.error(`저장 실패: ${outcome.reason || kUnknownError}`);
        }
      } finally {
        setSaving(false);
      }
    } catch (err) {
      toast.error(errorText(err));
    }
  };

  const addField = () => {
    const typed = window.prompt('추가할 변수명을 입력하세요 (중괄호 없이 이름만 입력. 예: 내용1)');
    if (!typed || typed.trim() === '') return;
    const key = typed.trim();
    if (fields.some((f) => f.key === key)) {
      toast.warning('이미 존재하는 변수명입니다.');
      return;
    }
    dispatch({ type: 'added', key });
  };

  const setField = (index: number, change: Partial<AutoFillField>) => dispatch({ type: 'changed', index, change });

  const canCompleteAll = fields.length > 0 && documentText !== '';

  return (
    <div className="hwpfill-page ui-stack">
      <div className="hwpfill-warning ui-notice" role="note">
        <span aria-hidden="true">⚠️</span> AI 생성 콘텐츠는 오류가 있을 수 있으니 사용 전 반드시 확인하시기 바랍니다. (AI-generated
        content may have errors. Please verify before use.)
      </div>
      <header className="hwpfill-head ui-page-head">
        <div>
          <h2 className="ui-page-title">HWP 서식 자동 작성기</h2>
          <p className="ui-page-lead">
            원본 서식(`.hwp`)을 불러오면 내부의 <code>{'{{변수명}}'}</code> 텍스트를 인식하여 자동으로 편집 폼을 생성합니다.
          </p>
        </div>
        <div className="hwpfill-actions ui-row">
          <button type="button" className="hwpfill-btn hwpfill-btn-primary btn-primary btn-small" onClick={loadTemplate} disabled={loading}>
            {loading ? (
              <>
                <Spinner /> 불러오는 중...
              </>
            ) : (
              '서식 파일 찾아보기'
            )}
          </button>
          {templatePath && (
            <button type="button" className="hwpfill-btn btn-secondary btn-small" onClick={openOriginal}>
              한글로 원본 열어서 수정하기
            </button>
          )}
          {canCompleteAll && (
            <button
              type="button"
              className="hwpfill-btn hwpfill-btn-magic btn-primary btn-small"
              onClick={completeAll}
              disabled={fillingAll || stream.streaming !== null}
              title="문서 전체 맥락을 파악해 모든 항목을 한 번에 자동으로 채웁니다"
            >
              {fillingAll ? '생성 중...' : '문서 전체 자동 완성'}
            </button>
          )}
        </div>
      </header>

      {!templatePath ? (
        <div className="hwpfill-empty ui-dashed">
          <strong className="ui-dashed-title">불러온 서식이 없습니다</strong>
          <span>좌측 상단의 [서식 파일 찾아보기] 버튼을 눌러 양식을 선택해 주세요.</span>
        </div>
      ) : (
        <div className="hwpfill-body">
          <section className="hwpfill-pages" aria-label="서식 미리보기">
            <div className="hwpfill-pages-bar">
              <button type="button" className="hwpfill-btn btn-secondary btn-small" onClick={() => preview()} disabled={previewing}>
                {previewing ? '미리보기 생성 중...' : '현재 내용으로 미리보기'}
              </button>
            </div>
            {pages.map((page, i) => (
              <img key={i} className="hwpfill-page-image" src={`data:image/png;base64,${page}`} alt={`page ${i + 1}`} />
            ))}
          </section>
          <aside className="hwpfill-fields ui-panel ui-stack">
            <h3 className="ui-heading">추출된 템플릿 필드 ({fields.length}개)</h3>
            <button
              type="button"
              className={`hwpfill-boost ui-badge${boost ? ' is-on' : ' is-muted'}`}
              aria-pressed={boost}
              onClick={() => setBoost((b) => !b)}
              title="공문서 작성 품질을 높여 줍니다. 켜면 gpt-4o가 내용을 작성합니다."
            >
              품질 부스터 {boost ? 'ON' : 'OFF'}
            </button>
            {fields.length === 0 && (
              <p className="hwpfill-none ui-muted">
                문서에서 <code>{'`{{...}}`'}</code> 형태를 찾지 못했습니다.
              </p>
            )}
            {fields.map((field, index) => (
              <AutoFillFieldRow
                key={field.key}
                field={field}
                index={index}
                writing={stream.streaming === index}
                streaming={stream.streaming !== null}
                onChange={(change) => setField(index, change)}
                onWrite={() => void writeField(index)}
              />
            ))}
            <button type="button" className="hwpfill-btn hwpfill-add btn-secondary btn-small" onClick={addField}>
              <i className="fi fi-rr-plus" aria-hidden="true" /> 지정되지 않은 변수 수동 추가하기
            </button>
            <button
              type="button"
              className="hwpfill-btn hwpfill-btn-primary hwpfill-save btn-primary btn-small"
              onClick={save}
              disabled={saving || fields.length === 0}
            >
              {saving ? '저장 중...' : '채워진 양식으로 새 파일 저장'}
            </button>
          </aside>
        </div>
      )}

      {fillingAll && <FillingOverlay />}
      {doneDialog && <AutoFillDoneDialog saving={saving} onClose={() => setDoneDialog(false)} onSave={save} />}
    </div>
  );
}

