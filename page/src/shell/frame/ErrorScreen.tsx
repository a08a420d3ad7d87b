import { Component, type ReactNode } from 'react';
import logo from '../../assets/logo.svg?inline';

export function ErrorScreen({ error }: { error: unknown }) {
  const message = error instanceof Error && error.message ? error.message : '未知运行时错误';
  return (
    <div className="error-screen" role="alert">
      <img src={logo} alt="" width={56} height={56} />
      <h1>工作室渲染遇到了一点问题</h1>
      <p className="error-message">{message}</p>
      <button className="btn btn-primary" onClick={() => window.location.reload()}>
        重新加载
      </button>
    </div>
  );
}

/** Replaces the studio with the error screen when rendering throws. */
export class ErrorBoundary extends Component<{ children: ReactNode }, { error: unknown }> {
  state = { error: null as unknown };

  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? new Error('') };
  }

  render() {
    return this.state.error ? <ErrorScreen error={this.state.error} /> : this.props.children;
  }
}
