// The peer of `quillo check` in bench/run.sh: what a tester would write with Playwright instead.
// One Chromium, JOBS pages at once; each entry of LIST (description;target;referrer) is opened
// with goto(target, {referer}), then its title, its document.referrer and a 1024x768 PNG are taken.
//   node playwright_check.js LIST JOBS load|networkidle OUT_DIR
// PLAYWRIGHT_CORE names the playwright-core package folder; CHROMIUM the browser (default
// /usr/bin/chromium).
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require(process.env.PLAYWRIGHT_CORE || 'playwright-core');

async function main() {
    const [list, jobs, waitUntil, out] = process.argv.slice(2);
    const entries = fs.readFileSync(list, 'latin1').split(/\r\n|\r|\n/).filter(Boolean)
        .map(line => line.split(';'));
    fs.mkdirSync(out, { recursive: true });
    // Chromium refuses to start as root without it; Playwright passes it for everyone anyway.
    const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
    });
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    let next = 0;
    let failed = 0;
    const worker = async () => {
        const page = await context.newPage();
        while (next < entries.length) {
            const index = next++;
            const [, target, referrer] = entries[index];
            try {
                await page.goto(target, { referer: referrer, waitUntil });
                await page.title();
                await page.evaluate(() => document.referrer);
                await page.screenshot({ path: path.join(out, `entry-${index + 1}.png`) });
            } catch (error) {
                ++failed;
            }
        }
    };
    await Promise.all(Array.from({ length: Number(jobs) }, worker));
    await browser.close();
    if (failed) console.error(`${failed} entries failed`);
}

main().catch(error => {
    console.error(error);
    process.exit(1);
});
