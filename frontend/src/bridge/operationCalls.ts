// The calls over a bound object, typed by its table of operations: whether one is offered, a call
// by its name with the declared arguments and result, and one operation as a function of its own.
// An operation the object lacks rejects the way the back end itself answers an unknown name.
type Operation = (...args: any[]) => Promise<unknown>;

export type OperationTable<Ops> = { [K in keyof Ops]: Operation };

export function operationCalls<Ops extends OperationTable<Ops>>(app: Partial<Ops>) {
  const table = app as Record<PropertyKey, Operation | undefined>;

  const offers = (name: keyof Ops): boolean => typeof table[name] === 'function';

  const offersAny = (): boolean => Object.keys(table).length > 0;

  function invoke<K extends keyof Ops>(name: K, ...args: Parameters<Ops[K]>): ReturnType<Ops[K]> {
    const op = table[name];
    if (typeof op !== 'function') return Promise.reject(`unknown operation: ${String(name)}`) as ReturnType<Ops[K]>;
    try {
      return op(...args) as ReturnType<Ops[K]>;
    } catch (err) {
      return Promise.reject(err) as ReturnType<Ops[K]>;
    }
  }

  const bound = <K extends keyof Ops>(name: K): Ops[K] =>
    ((...args: Parameters<Ops[K]>) => invoke(name, ...args)) as unknown as Ops[K];

  return { offers, offersAny, invoke, bound };
}
