// Readable names for the lock regions of the journal (`Regions`, deadlock intersections).
// A region is a storage name with an optional lock space: InfoRg67265.DIMS, Reference90,
// AccumRg456.DIMS. The kind of object comes from the storage-name prefix; the 1C name of the
// object can be supplied later by the database-structure store through a name resolver.

export interface RegionText {
  display: string;
  title: string;
}

export interface TopRegionLabel {
  label: string;
  fullLabel: string;
  count: number;
}

/** Storage name (InfoRg67265) → 1C object name, when the database structure knows it. */
export type RegionNameResolver = (storageName: string) => string | null | undefined | Promise<string | null | undefined>;

export interface RegionDescribeOptions {
  resolveName?: RegionNameResolver | null;
}

interface StorageKind {
  prefix: string;
  kind: string;
  short: string;
}

// Longest prefixes first: a name takes the first prefix it starts with.
const STORAGE_KINDS: readonly StorageKind[] = [
  { prefix: 'InfoRgChngR', kind: 'Регистрация изменений регистра сведений', short: 'Изм. РС' },
  { prefix: 'InfoRgSF', kind: 'Срез первых регистра сведений', short: 'Срез РС' },
  { prefix: 'InfoRgSL', kind: 'Срез последних регистра сведений', short: 'Срез РС' },
  { prefix: 'InfoRg', kind: 'Регистр сведений', short: 'РС' },
  { prefix: 'AccumRgChngR', kind: 'Регистрация изменений регистра накопления', short: 'Изм. РН' },
  { prefix: 'AccumRgTn', kind: 'Обороты регистра накопления', short: 'Обор. РН' },
  { prefix: 'AccumRgT', kind: 'Итоги регистра накопления', short: 'Итоги РН' },
  { prefix: 'AccumRgOpt', kind: 'Настройки регистра накопления', short: 'Настр. РН' },
  { prefix: 'AccumRg', kind: 'Регистр накопления', short: 'РН' },
  { prefix: 'AccRgChngR', kind: 'Регистрация изменений регистра бухгалтерии', short: 'Изм. РБ' },
  { prefix: 'AccRgAT', kind: 'Итоги регистра бухгалтерии', short: 'Итоги РБ' },
  { prefix: 'AccRgCT', kind: 'Итоги регистра бухгалтерии', short: 'Итоги РБ' },
  { prefix: 'AccRgED', kind: 'Субконто регистра бухгалтерии', short: 'Субк. РБ' },
  { prefix: 'AccRg', kind: 'Регистр бухгалтерии', short: 'РБ' },
  { prefix: 'CalcRg', kind: 'Регистр расчёта', short: 'РР' },
  { prefix: 'DocumentJournal', kind: 'Журнал документов', short: 'Журнал' },
  { prefix: 'DocumentChngR', kind: 'Регистрация изменений документа', short: 'Изм. Док.' },
  { prefix: 'Document', kind: 'Документ', short: 'Док.' },
  { prefix: 'ReferenceChngR', kind: 'Регистрация изменений справочника', short: 'Изм. Спр.' },
  { prefix: 'Reference', kind: 'Справочник', short: 'Спр.' },
  { prefix: 'ChrcChngR', kind: 'Регистрация изменений плана видов характеристик', short: 'Изм. ПВХ' },
  { prefix: 'Chrc', kind: 'План видов характеристик', short: 'ПВХ' },
  { prefix: 'CKinds', kind: 'План видов расчёта', short: 'ПВР' },
  { prefix: 'AccChngR', kind: 'Регистрация изменений плана счетов', short: 'Изм. ПС' },
  { prefix: 'Acc', kind: 'План счетов', short: 'ПС' },
  { prefix: 'ConstChngR', kind: 'Регистрация изменений константы', short: 'Изм. Конст.' },
  { prefix: 'Const', kind: 'Константа', short: 'Конст.' },
  { prefix: 'Enum', kind: 'Перечисление', short: 'Перечисл.' },
  { prefix: 'Node', kind: 'План обмена', short: 'ПО' },
  { prefix: 'BPr', kind: 'Бизнес-процесс', short: 'БП' },
  { prefix: 'Task', kind: 'Задача', short: 'Задача' },
  { prefix: 'SeqB', kind: 'Границы последовательности', short: 'Гран. посл.' },
  { prefix: 'Seq', kind: 'Последовательность', short: 'Посл.' },
];

// Lock spaces that follow the storage name after a point.
const LOCK_SPACES: Readonly<Record<string, string>> = {
  DIMS: 'измерения',
  REFLOCK: 'ссылка',
  DATA: 'данные',
  RECORDS: 'записи',
  TOTALS: 'итоги',
};

export interface ParsedRegion {
  /** The piece as written. */
  raw: string;
  /** Storage name without the leading underscore and the lock space: InfoRg67265. */
  storageName: string;
  kind: string | null;
  short: string | null;
  /** Digits after the prefix (the table number), empty when there are none. */
  number: string;
  /** Lock space as written (DIMS), empty when there is none. */
  space: string;
  /** Lock space in words (измерения), or the space as written when unknown. */
  spaceText: string;
}

const REGION_SHAPE = /^_?([A-Za-z]+)(\d*)([A-Za-z0-9_]*)(?:\.(.+))?$/;

export function parseRegion(piece: string): ParsedRegion {
  const raw = piece.trim();
  const m = REGION_SHAPE.exec(raw);
  if (!m) return { raw, storageName: raw, kind: null, short: null, number: '', space: '', spaceText: '' };
  const letters = m[1];
  const storageName = `${letters}${m[2]}${m[3]}`;
  const found = STORAGE_KINDS.find((k) => letters === k.prefix) ?? STORAGE_KINDS.find((k) => letters.startsWith(k.prefix) && m[2] !== '');
  const space = m[4] ?? '';
  return {
    raw,
    storageName,
    kind: found ? found.kind : null,
    short: found ? found.short : null,
    number: m[2],
    space,
    spaceText: space ? (LOCK_SPACES[space.toUpperCase()] ?? space) : '',
  };
}

/** Comma-separated regions text → trimmed non-empty pieces, in order, repeats kept. */
export function splitRegions(text: string | null | undefined): string[] {
  if (!text) return [];
  const pieces: string[] = [];
  for (const piece of text.split(',')) {
    const trimmed = piece.trim();
    if (trimmed) pieces.push(trimmed);
  }
  return pieces;
}

let defaultResolver: RegionNameResolver | null = null;

/** The database-structure store registers its name lookup here once a structure is loaded. */
export function setRegionNameResolver(resolver: RegionNameResolver | null): void {
  defaultResolver = resolver;
}

async function resolveName(region: ParsedRegion, resolver: RegionNameResolver | null | undefined): Promise<string> {
  if (!resolver || !region.kind) return '';
  try {
    const name = await resolver(region.storageName);
    return typeof name === 'string' ? name.trim() : '';
  } catch (err) {
    console.warn('Регионы:', err);
    return '';
  }
}

function displayOf(region: ParsedRegion, name: string): string {
  if (!region.kind) return region.raw;
  const object = name ? `«${name}»` : region.storageName;
  return `${region.kind} ${object}${region.spaceText ? ` (${region.spaceText})` : ''}`;
}

function titleOf(region: ParsedRegion, name: string): string {
  if (!region.kind) return region.raw;
  const parts = [region.kind];
  if (name) parts.push(`«${name}»`);
  if (region.number) parts.push(`таблица ${region.number}`);
  if (region.spaceText) parts.push(`пространство блокировки: ${region.spaceText}`);
  return `${region.raw} — ${parts.join(', ')}`;
}

/**
 * Readable text of a regions value: `display` for the table cell, `title` with every region
 * spelled out for the tooltip. Results are kept in `cache` (one map per load) by the raw text.
 * Never rejects: a failing name lookup leaves the storage names.
 */
export async function describeRegions(
  text: string | null | undefined,
  cache?: Map<string, RegionText> | null,
  options?: RegionDescribeOptions,
): Promise<RegionText> {
  const key = text ?? '';
  const cached = cache?.get(key);
  if (cached) return cached;
  const resolver = options?.resolveName !== undefined ? options.resolveName : defaultResolver;
  const regions = splitRegions(key).map(parseRegion);
  const displays: string[] = [];
  const titles: string[] = [];
  const seen = new Set<string>();
  for (const region of regions) {
    if (seen.has(region.raw)) continue;
    seen.add(region.raw);
    const name = await resolveName(region, resolver);
    displays.push(displayOf(region, name));
    titles.push(titleOf(region, name));
  }
  const result: RegionText = { display: displays.join(', '), title: titles.join('\n') };
  cache?.set(key, result);
  return result;
}

/** Chart labels for (region, count) pairs, one entry per pair in the same order. */
export async function labelTopRegions(
  pairs: ReadonlyArray<readonly [string, number]>,
  options?: RegionDescribeOptions,
): Promise<TopRegionLabel[]> {
  const resolver = options?.resolveName !== undefined ? options.resolveName : defaultResolver;
  const labels: TopRegionLabel[] = [];
  for (const [regionText, count] of pairs) {
    const region = parseRegion(regionText);
    const name = await resolveName(region, resolver);
    let label = region.raw;
    if (region.kind) {
      const object = name || region.storageName;
      label = `${region.short} ${object}${region.space ? `.${region.space}` : ''}`;
    }
    labels.push({ label, fullLabel: titleOf(region, name), count });
  }
  return labels;
}
