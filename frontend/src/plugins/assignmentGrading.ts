// What every results console of one assignment shares while the program runs: its grade book, so
// a console reopened during a grading run saves into the book the run composes from, and the one
// grading run, so a reopened console shows it running and a press there starts no second one.
import { GradeBook, type GradesPost } from './gradeBook';

export class AssignmentGrading {
  readonly book: GradeBook;
  private running = false;
  private readonly listeners = new Set<() => void>();

  constructor(post: (grades: GradesPost) => Promise<Response>) {
    this.book = new GradeBook(post);
  }

  isRunning = (): boolean => this.running;

  // Told when a run starts or ends.
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Runs `task` unless a run is under way; false when one was.
  start(task: () => Promise<void>): boolean {
    if (this.running) return false;
    this.running = true;
    this.tell();
    void task()
      .catch((err: unknown) => console.error('Essay grading failed:', err))
      .finally(() => {
        this.running = false;
        this.tell();
      });
    return true;
  }

  private tell() {
    for (const listener of [...this.listeners]) listener();
  }
}

// By teacher and results address: another teacher signed in on this computer shares nothing.
const gradings = new Map<string, AssignmentGrading>();

export function gradingFor(teacher: string, path: string, post: (grades: GradesPost) => Promise<Response>): AssignmentGrading {
  const key = `${teacher}\n${path}`;
  let grading = gradings.get(key);
  if (!grading) {
    grading = new AssignmentGrading(post);
    gradings.set(key, grading);
  }
  return grading;
}
