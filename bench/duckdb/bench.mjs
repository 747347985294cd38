// DuckDB beside the command, in two parts.
//
// 1. The README's aggregation for real: DuckDB generates a listing of FILES
//    files (paths and bytes) with its own SQL, writes it as Parquet, and runs
//    the README's DuckDB query, taken from README.md itself, over the Parquet
//    file. The command reads the sizes.csv it writes and lays it out as
//    `-T csv`; every node the command shows must weigh what DuckDB sums over
//    the files below the same path, the root and each depth-1 folder first.
// 2. Reading: DuckDB's CREATE TABLE ... AS SELECT * FROM read_csv(...) of a
//    table of ROWS rows of the kind the command reads (id,parent,name,value),
//    against `halvane FILE -o x.png` of the same file, alternating, medians.
//
//   node bench.mjs HALVANE README WORKDIR [--files N] [--rows N[,N...]] [--repeat N]
//                  [--baseline OTHER-HALVANE]
//
// With --baseline, another build of the command (today's code, say) reads
// each table too, in turn with the two others, so that old and new are
// measured in the same run. Each command's peak memory (maximum resident set)
// is taken from GNU time where /usr/bin/time is there.
//
// Prints what it does, then one line per figure for bench/record.sh:
//   RESULT<TAB>key<TAB>value<TAB>unit<TAB>ratio<TAB>ratio's baseline
// Exits with 1 when a total disagrees.
import { DuckDBInstance } from '@duckdb/node-api';
import { spawnSync } from 'node:child_process';
import { availableParallelism } from 'node:os';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

const [halvane, readme, work, ...rest] = process.argv.slice(2);
if (!halvane || !readme || !work) {
  console.error('usage: node bench.mjs HALVANE README WORKDIR [--files N] [--rows N[,N...]] [--repeat N]');
  process.exit(2);
}
const option = (name, fallback) => {
  const at = rest.indexOf(name);
  return at >= 0 && at + 1 < rest.length ? rest[at + 1] : fallback;
};
const files = Number(option('--files', '1000000'));
const rowCounts = option('--rows', '1000000').split(',').filter(Boolean).map(Number);
const repeat = Number(option('--repeat', '5'));
const baseline = option('--baseline', '');
const gnuTime = existsSync('/usr/bin/time') ? '/usr/bin/time' : '';
// As many threads as this process may use (taskset included), as the command.
const threads = availableParallelism();

const quote = (text) => `'${text.replaceAll("'", "''")}'`;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const result = (key, value, unit, ratio = '', baseline = '') =>
  console.log(['RESULT', key, value, unit, ratio, baseline].join('\t'));

const instance = await DuckDBInstance.create(':memory:', { threads: String(threads) });
const db = await instance.connect();
const rows = async (sql) => (await db.runAndReadAll(sql)).getRowObjects();

// The README's query: the statement after the "-- DuckDB" line, up to its ';'.
function readmeQuery() {
  const text = readFileSync(readme, 'utf8');
  const start = text.indexOf('-- DuckDB\n');
  const end = text.indexOf(';', start);
  if (start < 0 || end < 0) throw new Error(`no DuckDB query in ${readme}`);
  return text.slice(start + '-- DuckDB\n'.length, end + 1).trim();
}

// ---------------------------------------------------------------------------
// 1. The aggregation.

const listing = join(work, 'listing.parquet');
const sizes = join(work, 'sizes.csv');
const laidOut = join(work, 'sizes.layout.csv');
{
  let start = performance.now();
  // Under one top folder "lake", 1 to 6 folders, then the file; folder names
  // drawn from 10 at the first level down to 4 at the sixth, some with a
  // comma, a quote or a space, as real names have; bytes spread over 32
  // binary orders of magnitude, their sum well within a double's exact
  // integers.
  const folder = (k) => {
    const fan = Math.max(10 - 2 * k, 4);
    return `CASE hash(i, ${k}) % ${fan} WHEN 0 THEN 'team, ${k}' WHEN 1 THEN 'say "${k}"'
            ELSE 'dir ${k}-' || (hash(i, ${k}) % ${fan}) END`;
  };
  const folders = [0, 1, 2, 3, 4, 5].map((k) =>
    k === 0 ? folder(0) : `CASE WHEN hash(i, 'depth') % 6 >= ${k} THEN ${folder(k)} END`);
  await db.run(`
    COPY (
      SELECT concat_ws('/', 'lake', ${folders.join(', ')}, 'file-' || i || '.dat') AS path,
             (hash(i, 'bytes') % (2::UBIGINT << (hash(i, 'scale') % 32)))::BIGINT AS bytes
      FROM range(${files}) t(i)
    ) TO ${quote(listing)} (FORMAT parquet)`);
  const generated = performance.now() - start;
  await db.run(`CREATE VIEW files AS SELECT * FROM read_parquet(${quote(listing)})`);
  const query = readmeQuery().replace("'sizes.csv'", quote(sizes));
  console.log(`listing of ${files} files written as Parquet in ${(generated / 1000).toFixed(2)} s`);
  console.log(`the README's query:\n    ${query}`);
  start = performance.now();
  await db.run(query);
  const aggregated = performance.now() - start;
  const [{ n }] = await rows(`SELECT count(*) AS n FROM read_csv(${quote(sizes)})`);
  console.log(`DuckDB aggregated them to ${n} paths in ${(aggregated / 1000).toFixed(2)} s`);

  start = performance.now();
  const run = spawnSync(halvane, [sizes, '-I', 'paths', '--weight', 'bytes', '--unit', 'B', '-T', 'csv',
    '-o', laidOut], { stdio: ['ignore', 'inherit', 'inherit'] });
  const command = performance.now() - start;
  if (run.status !== 0) {
    console.error(`halvane failed (${run.status ?? run.signal})`);
    process.exit(1);
  }
  console.log(`halvane laid out sizes.csv in ${(command / 1000).toFixed(2)} s`);

  // Every node the command shows against DuckDB's sum over the files below
  // its path: the command's path column starts with the root's name, as the
  // listing's paths do.
  await db.run(`CREATE TABLE shown AS SELECT * FROM read_csv(${quote(laidOut)}, all_varchar = true)`);
  await db.run(`
    CREATE TABLE expected AS
    SELECT d AS depth, array_to_string(list_slice(string_split(path, '/'), 1, d + 1), '/') AS path,
           sum(bytes) AS bytes
    FROM files, range(0, 4) r(d)
    WHERE len(string_split(path, '/')) > d
    GROUP BY ALL`);
  const [root] = await rows(`SELECT name, value FROM shown WHERE depth = '0'`);
  const [{ total }] = await rows('SELECT sum(bytes)::VARCHAR AS total FROM files');
  const [check] = await rows(`
    SELECT count(*) FILTER (WHERE e.path IS NULL) AS unknown,
           count(*) FILTER (WHERE s.path IS NULL) AS missing,
           count(*) FILTER (WHERE s.value::DOUBLE <> e.bytes::DOUBLE) AS differ,
           count(*) FILTER (WHERE s.depth = '1') AS folders,
           count(*) FILTER (WHERE s.depth = '1' AND s.value::DOUBLE = e.bytes::DOUBLE) AS foldersAgree,
           count(s.path) AS shown
    FROM shown s FULL JOIN expected e ON s.path = e.path AND s.depth::INT = e.depth`);
  const rootAgrees = root !== undefined && Number(root.value) === Number(total);
  console.log(`root "${root?.name}": ${root?.value} B by the command, ${total} B by DuckDB: ` +
    (rootAgrees ? 'agree' : 'DISAGREE'));
  console.log(`depth-1 folders: ${check.foldersAgree} of ${check.folders} agree; all ${check.shown} nodes: ` +
    `${check.differ} differ, ${check.missing} missing from the command, ${check.unknown} unknown to DuckDB`);
  const agree = rootAgrees && check.folders > 0n && check.foldersAgree === check.folders &&
    check.differ === 0n && check.missing === 0n && check.unknown === 0n;
  result('duckdb.aggregate.files', files, 'files');
  result('duckdb.aggregate.totals_agree', agree ? 1 : 0, 'bool');
  result('duckdb.aggregate.query_s', (aggregated / 1000).toFixed(3), 's');
  result('duckdb.aggregate.halvane_s', (command / 1000).toFixed(3), 's', (command / aggregated).toFixed(3),
    'duckdb.aggregate.query_s');
  if (!agree) {
    console.error('the command and DuckDB disagree');
    process.exit(1);
  }
  await db.run('DROP TABLE shown; DROP TABLE expected; DROP VIEW files');
  rmSync(listing);
}

// ---------------------------------------------------------------------------
// 2. Reading a table: DuckDB's materialising read against the command's PNG.

for (const count of rowCounts) {
  const table = join(work, `tree-${count}.csv`);
  const picture = join(work, `tree-${count}.png`);
  // Node i below a random earlier node, leaves weighing 1 to 1000.
  await db.run(`
    COPY (SELECT i AS id, CASE WHEN i > 0 THEN hash(i) % i END AS parent,
                 CASE WHEN i = 0 THEN 'root' ELSE 'node ' || i END AS name,
                 CASE WHEN i > 0 THEN 1 + hash(i, 'w') % 1000 END AS value
          FROM range(${count}) t(i) ORDER BY i) TO ${quote(table)} (HEADER)`);
  // One command's run on the table: its wall time, and its peak memory in MiB
  // (NaN without GNU time).
  const runCommand = (binary) => {
    const args = [table, '-o', picture, '-q'];
    const start = performance.now();
    const run = gnuTime
      ? spawnSync(gnuTime, ['-f', 'peak-kb %M', binary, ...args], { stdio: ['ignore', 'inherit', 'pipe'] })
      : spawnSync(binary, args, { stdio: 'inherit' });
    const ms = performance.now() - start;
    if (run.status !== 0) {
      if (run.stderr) process.stderr.write(run.stderr);
      console.error(`${binary} failed on ${table}`);
      process.exit(1);
    }
    const peak = gnuTime ? /peak-kb (\d+)/.exec(run.stderr.toString()) : null;
    return { ms, mib: peak ? Number(peak[1]) / 1024 : NaN };
  };
  const duckdbMs = [], halvaneMs = [], halvaneMiB = [], baselineMs = [], baselineMiB = [];
  for (let r = 0; r < repeat; ++r) {
    const connection = await instance.connect();
    const start = performance.now();
    await connection.run(`CREATE TABLE t AS SELECT * FROM read_csv(${quote(table)})`);
    duckdbMs.push(performance.now() - start);
    await connection.run('DROP TABLE t');
    connection.closeSync();
    // Old and new take turns going first.
    const order = baseline && r % 2 === 1 ? ['baseline', 'halvane'] : ['halvane', 'baseline'];
    for (const which of order) {
      if (which === 'baseline' && !baseline) continue;
      const { ms, mib } = runCommand(which === 'baseline' ? baseline : halvane);
      (which === 'baseline' ? baselineMs : halvaneMs).push(ms);
      (which === 'baseline' ? baselineMiB : halvaneMiB).push(mib);
    }
  }
  const d = median(duckdbMs), h = median(halvaneMs), m = median(halvaneMiB);
  console.log(`${count} rows: DuckDB CREATE TABLE ... read_csv median ${d.toFixed(0)} ms, ` +
    `halvane -o x.png median ${h.toFixed(0)} ms (peak ${m.toFixed(0)} MiB): ${(h / d).toFixed(1)} times DuckDB ` +
    `(${repeat} alternating runs, ${threads} threads)`);
  result(`duckdb.read_csv.rows${count}_ms`, d.toFixed(1), 'ms');
  result(`halvane.csv_to_png.rows${count}_ms`, h.toFixed(1), 'ms', (h / d).toFixed(3),
    `duckdb.read_csv.rows${count}_ms`);
  if (gnuTime) result(`halvane.csv_to_png.rows${count}_peak_mib`, m.toFixed(0), 'MiB');
  if (baseline) {
    const b = median(baselineMs), bm = median(baselineMiB);
    console.log(`${count} rows: the baseline ${baseline} median ${b.toFixed(0)} ms (peak ${bm.toFixed(0)} MiB): ` +
      `${(b / d).toFixed(1)} times DuckDB`);
    result(`baseline.csv_to_png.rows${count}_ms`, b.toFixed(1), 'ms', (b / d).toFixed(3),
      `duckdb.read_csv.rows${count}_ms`);
    if (gnuTime) result(`baseline.csv_to_png.rows${count}_peak_mib`, bm.toFixed(0), 'MiB');
  }
  rmSync(table);
  rmSync(picture, { force: true });
}
db.closeSync();
