// Keeps a fault inside one page: the page's place shows a message with a way back to the
// dashboard, while the sidebar and the header go on working. Opening another page clears it.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import './pageError.css';

export interface PageErrorBoundaryProps {
  // The page shown; a change of page tries again.
  page: string;
  onHome(): void;
  children: ReactNode;
}

interface State {
  failed: boolean;
}

export class PageErrorBoundary extends Component<PageErrorBoundaryProps, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`Page "${this.props.page}" failed:`, error, info.componentStack);
  }

  componentDidUpdate(previous: PageErrorBoundaryProps) {
    if (previous.page !== this.props.page && this.state.failed) this.setState({ failed: false });
  }

  private goHome = () => {
    // Already on the dashboard, the page id does not change: try it again here.
    this.setState({ failed: false });
    this.props.onHome();
  };

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="page-error ui-card ui-stack" role="alert">
        <i className="fi fi-rr-triangle-warning" aria-hidden="true" />
        <h2>이 화면을 표시하는 중 문제가 발생했습니다.</h2>
        <p className="ui-page-lead">
          저장된 자료 가운데 읽을 수 없는 항목이 있거나 일시적인 오류일 수 있습니다. 왼쪽 메뉴는 그대로 사용할 수 있습니다.
        </p>
        <button type="button" className="btn-primary" onClick={this.goHome}>
          대시보드로 돌아가기
        </button>
      </div>
    );
  }
}
