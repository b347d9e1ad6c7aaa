// A user of the program as the benchmarks start it: folders of their own, the engine in place.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { preinstallEngine } from '../../tests/e2e/lib/quorvane.mjs';

/** A new temporary folder `work` holding the user's folders, and the environment naming them. */
export function freshUser(prefix) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const dataHome = path.join(work, 'data');
  preinstallEngine(dataHome);
  fs.mkdirSync(path.join(work, 'tmp'));
  return {
    work,
    env: {
      XDG_DATA_HOME: dataHome,
      XDG_CONFIG_HOME: path.join(work, 'config'),
      XDG_CACHE_HOME: path.join(work, 'cache'),
      TMPDIR: path.join(work, 'tmp'),
    },
  };
}
