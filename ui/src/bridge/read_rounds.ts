// Reads whose answers can come back in another order than they were asked
// in: the backend answers some commands from its workers. An answer is
// taken unless the answer to a later read was taken before it, so an older
// list never replaces a newer one, and reads that overlap all the time
// (one asked for on every event) still show each answer in its turn.
export class ReadRounds {
  private asked = 0;
  private taken = 0;

  /**
   * Begins a read. Its answer is to be taken when the function it answers
   * says so, which it says once at most.
   */
  begin(): () => boolean {
    const round = ++this.asked;
    return () => {
      if (round <= this.taken) return false;
      this.taken = round;
      return true;
    };
  }

  /** What came by another way (an event carrying the value) is newer than every read asked so far. */
  supersede(): void {
    this.taken = ++this.asked;
  }
}

/** `read` whose answers reach `take` in the order of the reads (see ReadRounds). */
export function newest_answers<T>(read: () => Promise<T>, take: (value: T) => void): () => Promise<void> {
  const rounds = new ReadRounds();
  return async () => {
    const answer = rounds.begin();
    const value = await read();
    if (answer()) take(value);
  };
}
