export { invoke, isInsideHost } from './bridge';
