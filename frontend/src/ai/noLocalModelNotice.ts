// What a page does when its task must stay local and no local model qualifies.
import { toast } from 'sonner';
import { noLocalModelMessage, routeAITask, type AIRoute, type RouteOptions } from './modelRouting';

export function showNoLocalModelNotice(): void {
  toast.error(noLocalModelMessage);
}

// routeAITask for a page: when nothing qualifies, shows the notice and resolves to nothing, so
// the page sends nothing.
export async function routeAITaskOrNotify(taskType: string, options: RouteOptions = {}): Promise<AIRoute | undefined> {
  const route = await routeAITask(taskType, options);
  if (!route) showNoLocalModelNotice();
  return route;
}
