// The AI pieces' bound operations: the local model server, its models, the machine's benchmark.
import { bound } from '../bridge';

export const checkOllama = bound('CheckOllama');
export const deleteLocalModel = bound('DeleteLocalModel');
export const getAIBenchmark = bound('GetAIBenchmark');
export const getLocalModels = bound('GetLocalModels');
export const getLocalModelsDetail = bound('GetLocalModelsDetail');
export const installOllama = bound('InstallOllama');
export const pullModel = bound('PullModel');
export const startOllama = bound('StartOllama');
export const stopOllama = bound('StopOllama');
