// Deterministic journal text for tests and benchmarks when the command-line generator is not at
// hand: the usual mix of lock, SQL, data-layer, call and exception records.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

function random(seed) {
  let state = BigInt(seed) & 0xffffffffffffffffn;
  return () => {
    state = (state + 0x9e3779b97f4a7c15n) & 0xffffffffffffffffn;
    let z = state;
    z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & 0xffffffffffffffffn;
    z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & 0xffffffffffffffffn;
    return Number((z ^ (z >> 31n)) >> 11n) / 2 ** 53;
  };
}

const users = ['Иванов И.И.', 'Петрова А.С.', 'Admin', 'Сидоров', '"Кузнецов К.К."'];
const regions = ['InfoRg123.DIMS', 'AccumRg456.DIMS', 'Document78', 'Reference90'];

function pad(value, width) {
  return String(value).padStart(width, '0');
}

/** One hour of records, about `bytes` long (UTF-8), `eol` "\n" or "\r\n". */
export function journalText(seed, bytes, eol = '\n') {
  const next = random(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const parts = [];
  let size = 0;
  let micros = 0;
  while (size < bytes) {
    micros += 1 + Math.floor(next() * 40000);
    const time = `${pad(Math.floor(micros / 60e6) % 60, 2)}:${pad(Math.floor(micros / 1e6) % 60, 2)}.${pad(micros % 1e6, 6)}`;
    const connect = 1 + Math.floor(next() * 900);
    const common = `process=rphost,p:processName=base${connect % 3},t:clientID=${connect},t:applicationName=1CV8C,t:computerName=srv${connect % 5},t:connectID=${connect},SessionID=${connect * 3},Usr=${pick(users)},AppID=1CV8C`;
    const r = next();
    let record;
    if (r < 0.33) {
      record = `${time}-0,TLOCK,4,${common},Regions=${pick(regions)},Locks='${pick(regions)} Exclusive Fld1=1',WaitConnections=,connectionID=${connect}`;
    } else if (r < 0.58) {
      const dur = Math.floor(next() * 900000);
      record = `${time}-${dur},DBMSSQL,5,${common},Trans=1,dbpid=${connect},Sql="SELECT T1._IDRRef${eol}FROM dbo._Reference90 T1 WHERE T1._Fld1 = ""x"",${eol}  AND T1._Fld2 = 1",Rows=1,RowsAffected=-1,Context='Форма.Вызов : Справочник.Номенклатура${eol}    ОбщийМодуль.Запросы : 12'`;
    } else if (r < 0.78) {
      record = `${time}-${Math.floor(next() * 50)},SDBL,4,${common},Trans=1,Func=${next() < 0.5 ? 'BeginTransaction' : 'CommitTransaction'},Context='Документ.Реализация.Записать'`;
    } else if (r < 0.86) {
      record = `${time}-${Math.floor(next() * 5e6)},CALL,2,${common},Context=Форма.Вызов,Memory=1024,MemoryPeak=2048,InBytes=10,OutBytes=20,CpuTime=${Math.floor(next() * 1e5)}`;
    } else if (r < 0.89) {
      record = `${time}-0,CONN,2,process=rmngr,Txt=Client connected,Usr=${pick(users)}`;
    } else if (r < 0.93) {
      const lock = next() < 0.3;
      record = `${time}-0,EXCP,3,${common},Exception=DataBaseException,Descr='Ошибка при выполнении операции с информационной базой${eol}${lock ? 'Lock request timeout 1205, взаимоблокировка' : 'Нарушение уникальности индекса'}${eol}'`;
    } else if (r < 0.96) {
      const dur = 1000000 + Math.floor(next() * 9e6);
      record = `${time}-${dur},DBMSSQL,5,${common},Trans=0,dbpid=${connect},Sql='SELECT * FROM dbo._AccumRg456 T1',planSQLText='|--Clustered Index Scan${eol}   |--Sort',Rows=12000,RowsAffected=0,Context='Отчет.Остатки.Сформировать'`;
    } else if (r < 0.98) {
      record = `${time}-${Math.floor(next() * 2e7)},TLOCK,4,${common},Regions=${pick(regions)},Locks='${pick(regions)} Shared Fld1=1',WaitConnections=${1 + Math.floor(next() * 900)},Context='Документ.Проведение'`;
    } else if (r < 0.99) {
      record = `${time}-${Math.floor(next() * 2e7)},TTIMEOUT,4,${common},Regions=${pick(regions)},WaitConnections=${1 + Math.floor(next() * 900)}`;
    } else {
      record = `${time}-${Math.floor(next() * 2e7)},TDEADLOCK,4,${common},DeadlockConnectionIntersections='${connect} ${connect + 1} ${pick(regions)} Exclusive'`;
    }
    record += eol;
    parts.push(record);
    size += Buffer.byteLength(record);
  }
  return parts.join('');
}

/** A folder of journal files: rphost_<n>/yymmddhh.log, `files` of them of about `bytesEach`. */
export function writeJournalFolder(dir, { seed = 1, files = 4, bytesEach = 1 << 20, eol = '\n' } = {}) {
  const written = [];
  for (let i = 0; i < files; i++) {
    const sub = join(dir, `rphost_${1000 + (i % 2)}`);
    mkdirSync(sub, { recursive: true });
    const path = join(sub, `250115${pad(10 + i, 2)}.log`);
    writeFileSync(path, journalText(seed * 1000 + i, bytesEach, eol));
    written.push(path);
  }
  return written;
}
