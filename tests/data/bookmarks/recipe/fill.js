// Fills a throwaway profile's bookmarks through the browser's own API, so
// the browser itself writes its "Bookmarks" file.
async function fill() {
  const bar = '1', other = '2';
  const add = (o) => chrome.bookmarks.create(o);
  await add({parentId: bar, title: 'Debian', url: 'https://www.debian.org/'});
  const news = await add({parentId: bar, title: 'News'});
  await add({parentId: news.id, title: 'LWN.net', url: 'https://lwn.net/'});
  await add({parentId: news.id, title: 'Ünïcödé — Nachrichten', url: 'https://www.tagesschau.de/'});
  const deep = await add({parentId: news.id, title: 'Deep'});
  const deeper = await add({parentId: deep.id, title: 'Deeper'});
  await add({parentId: deeper.id, title: '日本語のページ', url: 'https://www.nhk.or.jp/'});
  const unnamed = await add({parentId: bar, title: ''});
  await add({parentId: unnamed.id, title: 'In an unnamed folder', url: 'http://example.com/unnamed'});
  await add({parentId: bar, title: 'Bookmarklet', url: 'javascript:alert(1)'});
  await add({parentId: bar, title: 'A file', url: 'file:///etc/hostname'});
  await add({parentId: other, title: '  Padded title  ', url: 'https://example.org/padded'});
  await add({parentId: other, title: '', url: 'https://example.org/untitled'});
  await add({parentId: other, title: 'Same address again', url: 'https://www.debian.org/'});
}
fill();
