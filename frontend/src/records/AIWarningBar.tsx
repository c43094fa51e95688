// Shown above every record page that lets the AI write text.
export function AIWarningBar() {
  return (
    <div className="ui-notice records-ai-warning" role="note">
      <span aria-hidden="true">⚠️</span>
      <span>
        AI 생성 콘텐츠는 오류가 있을 수 있으니 사용 전 반드시 확인하시기 바랍니다. (AI-generated content may have
        errors. Please verify before use.)
      </span>
    </div>
  );
}
