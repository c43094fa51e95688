// One AI text for a record page, always on a local model (the records carry students' data).
import { routeAITaskOrNotify } from '../ai/noLocalModelNotice';
import { generateAISyncTiered } from './calls';

// The answer ('' when the model gave none), or null when no local model qualifies: the notice
// was shown then and nothing was sent. A rejection carries the engine's text.
export async function generateOnLocalModel(taskType: string, prompt: string): Promise<string | null> {
  const route = await routeAITaskOrNotify(taskType);
  if (!route) return null;
  const answer = await generateAISyncTiered(route.model, prompt, route.tier, taskType);
  return typeof answer === 'string' ? answer : '';
}
