/**
 * The end of a program's output, lower-cased, as the exit diagnosis reads it. Lines are kept as
 * they come and cut down to the limit now and then: cutting on every line would copy the whole
 * tail per line, a heavy load under a flood of output.
 */
export class OutputTail {
  private kept = '';
  private recent: string[] = [];
  private recentChars = 0;

  constructor(private readonly limit: number) {}

  add(line: string): void {
    this.recent.push(line);
    this.recentChars += line.length + 1;
    if (this.recentChars > 4 * this.limit) this.compact();
  }

  text(): string {
    this.compact();
    return this.kept;
  }

  private compact(): void {
    if (this.recent.length === 0) return;
    let joined = '';
    // Only the newest lines can reach into the kept end.
    for (let i = this.recent.length - 1, n = 0; i >= 0 && n < this.limit; i--) {
      joined = this.recent[i].toLowerCase() + '\n' + joined;
      n += this.recent[i].length + 1;
    }
    this.kept = (this.kept + joined).slice(-this.limit);
    this.recent = [];
    this.recentChars = 0;
  }
}
