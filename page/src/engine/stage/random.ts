/** The stage's linear congruential generator: values in [0, 1) from the state after each step. */
export function lcg(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** A stable pseudo-random value in [0, 1) for an integer. */
export function hash01(n: number): number {
  const x = Math.sin(12.9898 * n + 78.233) * 43758.5453;
  return x - Math.floor(x);
}
