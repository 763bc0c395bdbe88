// The test-functions window's page "Communication" (the command console), as
// the page tests and benchmarks reach it.
export const win = '#dlg_TestFkts';
export const inWindow = (name) => `${win} [data-control="${name}"]`;
export const list = inWindow('lst_Seriell');

// "File / Test functions" (with "debug"), then the page "Communication".
export async function openConsole(page) {
  await page.click('#mnu_File');
  await page.click('#act_Test');
  await page.click(`${win} .tab[data-tab="tab_Communication"]`);
  await page.waitForSelector(list, { state: 'visible' });
}

// Types `command` and Enter until the list has its line: the firmware's
// interpreter answers only once the firmware runs (30 s at most); an Enter
// before that does nothing. An Enter is pressed again only when a second
// has brought no line, so a slow answer may still add a line or two of the
// same command after the first: the steps that follow wait for the lines
// they check.
export async function typeUntilAnswered(page, command) {
  await page.fill(inWindow('ed_Seriell'), command);
  const deadline = Date.now() + 30000;
  while ((await page.$$(`${list} .row`)).length === 0) {
    if (Date.now() > deadline) throw new Error(`the console never answered "${command}"`);
    await page.press(inWindow('ed_Seriell'), 'Enter');
    await page.waitForSelector(`${list} .row`, { timeout: 1000 }).catch(() => {});
  }
}

// "Laden" with a file of these bytes.
export async function upload(page, name, buffer) {
  const chooser = page.waitForEvent('filechooser');
  await page.click(inWindow('btn_Load'));
  await (await chooser).setFiles({ name, mimeType: 'text/plain', buffer });
}
