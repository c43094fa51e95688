// The results console's grades: per submission, the newest grades object it knows (the last
// read, overlaid by each of its own posts the service acknowledged since that read began), and
// its posts, sent one at a time in order and each composed from that object when it is sent.
// A service may replace a submission's whole object, so a post built from an older copy would
// undo a save made meanwhile.
import { readObject, type Submission } from './submissions';

export type GradesObject = Record<string, unknown>;
export type GradesPost = Record<string, GradesObject>;

export class GradeBook {
  private readonly known = new Map<string, GradesObject>();
  private acknowledged: Array<{ seq: number; key: string; object: GradesObject }> = [];
  private seq = 0;
  private queue: Promise<unknown> = Promise.resolve();

  constructor(private readonly post: (grades: GradesPost) => Promise<Response>) {}

  // Called as a read starts; the returned function takes what it read.
  beginRead(): (submissions: readonly Submission[]) => void {
    const since = this.seq;
    return (submissions) => {
      for (const s of submissions) {
        const key = String(s.id);
        let object = readObject(s.subjective_grades_json);
        for (const a of this.acknowledged) if (a.seq > since && a.key === key) object = a.object;
        this.known.set(key, object);
      }
      this.acknowledged = this.acknowledged.filter((a) => a.seq > since);
    };
  }

  // Sends what `compose` builds from the newest known objects once the posts before it are done.
  send(compose: (known: (key: string) => GradesObject) => GradesPost): Promise<Response> {
    const run = this.queue.then(async () => {
      const grades = compose((key) => ({ ...(this.known.get(key) ?? {}) }));
      const response = await this.post(grades);
      if (response.ok) {
        for (const [key, object] of Object.entries(grades)) {
          this.known.set(key, object);
          this.acknowledged.push({ seq: ++this.seq, key, object });
        }
      }
      return response;
    });
    this.queue = run.catch(() => undefined);
    return run;
  }
}
